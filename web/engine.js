// The sound engine's WebAssembly module, made ready to play: the same few lines for the page (which
// reads the parameter table, the sounds and the tuning from it) and for the audio worklet (which
// renders). No emscripten glue: the module exports the instrument's C functions and its memory.

import { makeImports } from './engine/imports.js';

/** A ready instance of the compiled module: its exports, with the memory the imports look at. */
export function instantiateEngine (module)
{
    const memoryRef = {};
    const instance = new WebAssembly.Instance (module, makeImports (memoryRef));
    const engine = instance.exports;
    memoryRef.memory = engine.memory;

    // A module without an entry point runs its static constructors here.
    if (typeof engine._initialize === 'function')
        engine._initialize ();

    return engine;
}

/** Copies bytes into the instrument's text buffer; false when they do not fit. */
export function writeText (engine, bytes)
{
    const pointer = engine.sf_text_buffer (Math.max (1, bytes.length));

    if (pointer === 0)
        return false;

    new Uint8Array (engine.memory.buffer, pointer, bytes.length).set (bytes);
    return true;
}

/** Queues a MIDI message at `offset` frames into the next render: a channel message, or a whole
    system-exclusive one (F0 ... F7) such as a MIDI Tuning Standard message. */
export function queueMidi (engine, offset, bytes)
{
    if (bytes[0] !== 0xf0)
    {
        engine.sf_midi (offset, bytes[0], bytes[1] ?? 0, bytes[2] ?? 0);
        return;
    }

    if (bytes.length > 1024)
        return;

    new Uint8Array (engine.memory.buffer, engine.sf_midi_buffer (), bytes.length).set (bytes);
    engine.sf_midi_bytes (offset, bytes.length);
}
