// The engine's WebAssembly module under Node plays the notes of a note list as the native
// framework-free instrument does: every sample of both channels within the bound.
//   node wasm-equivalence.mjs MODULE NOTES NATIVE_RAW BOUND
// NATIVE_RAW is what synth_render_raw wrote for the same notes (all left floats, then all right).
import { readFileSync } from 'node:fs';
import { makeImports } from '../../web/engine/imports.js';

const [modulePath, notesPath, nativePath, boundText] = process.argv.slice (2);
if (! boundText)
{
    console.error ('usage: node wasm-equivalence.mjs MODULE NOTES NATIVE_RAW BOUND');
    process.exit (2);
}
const bound = Number (boundText);

const memoryRef = {};
const module = new WebAssembly.Module (readFileSync (modulePath));
const instance = new WebAssembly.Instance (module, makeImports (memoryRef));
const sf = instance.exports;
memoryRef.memory = sf.memory;
if (sf._initialize)
    sf._initialize();

let program = 0;
let end = 0;
const lines = [];
for (const text of readFileSync (notesPath, 'utf8').split ('\n'))
{
    const words = text.trim().split (/\s+/);
    if (words[0] === '' || words[0].startsWith ('#'))
        continue;
    if (words[0] === 'program')
        program = Number (words[1]);
    else if (words[0] === 'end')
        end = Number (words[1]);
    else if (words[0] === 'sysex')
        lines.push ({ kind: 'sysex', sample: Number (words[1]), bytes: words.slice (2).map ((byte) => parseInt (byte, 16)) });
    else
        lines.push ({ kind: words[0], sample: Number (words[1]), a: Number (words[2]), b: Number (words[3]), c: Number (words[4]) });
}

const quantum = 128;
sf.sf_init (48000);
for (let i = 0; i < sf.sf_parameter_count(); ++i)
    sf.sf_set_parameter (i, sf.sf_program_value (program, i));

const left = new Float32Array (end);
const right = new Float32Array (end);
for (let start = 0; start < end; start += quantum)
{
    const frames = Math.min (quantum, end - start);
    for (const line of lines)
    {
        if (line.sample < start || line.sample >= start + frames)
            continue;
        if (line.kind === 'param')
            sf.sf_set_parameter (line.a, line.b);
        else if (line.kind === 'midi')
            sf.sf_midi (line.sample - start, line.a, line.b, line.c);
        else if (line.kind === 'sysex')
        {
            new Uint8Array (sf.memory.buffer, sf.sf_midi_buffer(), line.bytes.length).set (line.bytes);
            if (sf.sf_midi_bytes (line.sample - start, line.bytes.length) !== 1)
            {
                console.error (`the module refused the message at sample ${line.sample}`);
                process.exit (1);
            }
        }
    }
    const at = sf.sf_render (frames);
    const out = new Float32Array (sf.memory.buffer, at, 2 * frames);
    left.set (out.subarray (0, frames), start);
    right.set (out.subarray (frames, 2 * frames), start);
}

const native = new Float32Array (readFileSync (nativePath).buffer.slice (0));
if (native.length !== 2 * end)
{
    console.error (`the native render has ${native.length / 2} samples, the module ${end}`);
    process.exit (1);
}

let largest = 0;
let at = 0;
let loudest = 0;
for (let i = 0; i < end; ++i)
{
    const d = Math.max (Math.abs (left[i] - native[i]), Math.abs (right[i] - native[end + i]));
    if (! (d <= largest))
    {
        largest = Number.isNaN (d) ? Infinity : d;
        at = i;
    }
    loudest = Math.max (loudest, Math.abs (native[i]));
}
console.log (`${modulePath}: ${end} samples, largest difference ${largest} at sample ${at} (bound ${bound})`);
if (loudest < 0.01)
{
    console.error ('the native render is silent');
    process.exit (1);
}
process.exit (largest <= bound ? 0 : 1);
