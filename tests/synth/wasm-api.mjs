// What the web page relies on from the engine's WebAssembly module, under Node: the parameter
// table and the programs as the instrument has them, a bad Scala text refused with its German
// reason and the tuning left as it was, a good one retuning the next notes, 32 voices taken over
// by a 33rd note, a message meant for beyond a render played on its last sample, and values set
// outside a knob's range kept within it; an MPE controller's note bent by its own channel, and
// MIDI Tuning Standard messages retuning keys.
//   node wasm-api.mjs MODULE
import { readFileSync } from 'node:fs';
import assert from 'node:assert/strict';
import { makeImports } from '../../web/engine/imports.js';
import { centsBetween, estimateFundamental, noteToHz } from '../web/pitch.mjs';

const memoryRef = {};
const instance = new WebAssembly.Instance (new WebAssembly.Module (readFileSync (process.argv[2])),
                                           makeImports (memoryRef));
const sf = instance.exports;
memoryRef.memory = sf.memory;
sf._initialize();

const text = (at) =>
{
    const bytes = new Uint8Array (sf.memory.buffer, at);
    return new TextDecoder().decode (bytes.subarray (0, bytes.indexOf (0)));
};
const loadTuning = (scale, mapping = '') =>
{
    const scaleBytes = new TextEncoder().encode (scale);
    const mappingBytes = new TextEncoder().encode (mapping);
    const at = sf.sf_text_buffer (scaleBytes.length + mappingBytes.length);
    assert.notEqual (at, 0);
    new Uint8Array (sf.memory.buffer, at, scaleBytes.length).set (scaleBytes);
    new Uint8Array (sf.memory.buffer, at + scaleBytes.length, mappingBytes.length).set (mappingBytes);
    return sf.sf_load_tuning (scaleBytes.length, mappingBytes.length);
};
const render = (quanta) =>
{
    let peak = 0;
    for (let q = 0; q < quanta; ++q)
    {
        const out = new Float32Array (sf.memory.buffer, sf.sf_render (128), 256);
        for (const v of out)
            peak = Math.max (peak, Math.abs (v));
    }
    return peak;
};
/** Hands a whole message (a channel message or system exclusive) to the engine in raw bytes. */
const midiBytes = (offset, bytes) =>
{
    new Uint8Array (sf.memory.buffer, sf.sf_midi_buffer(), bytes.length).set (bytes);
    return sf.sf_midi_bytes (offset, bytes.length);
};
/** The left channel of `quanta` renders. */
const record = (quanta) =>
{
    const left = new Float32Array (128 * quanta);
    for (let q = 0; q < quanta; ++q)
        left.set (new Float32Array (sf.memory.buffer, sf.sf_render (128), 128), 128 * q);
    return left;
};
const indexOf = (id) => [...Array (sf.sf_parameter_count()).keys()].find ((i) => text (sf.sf_parameter_id (i)) === id);
const cases = [];
const test = (name, body) => cases.push ({ name, body });

test ('the table and the programs', () =>
{
    sf.sf_init (48000);
    assert.equal (sf.sf_parameter_count(), 12);
    assert.equal (text (sf.sf_parameter_name (indexOf ('pressure'))), 'Druck');
    assert.equal (text (sf.sf_parameter_caption (indexOf ('type'))), 'TYP');
    assert.equal (text (sf.sf_parameter_choice (indexOf ('type'), 3)), 'Hickser');
    assert.equal (text (sf.sf_parameter_text (indexOf ('length'), 8)), 'endlos');
    assert.ok (Number.isNaN (sf.sf_parameter_skew_centre (indexOf ('pressure'))));
    assert.equal (sf.sf_parameter_skew_centre (indexOf ('length')), 2);
    assert.equal (sf.sf_program_count(), 12);
    assert.equal (text (sf.sf_program_name (0)), 'Standard');
    assert.equal (text (sf.sf_program_name (2)), 'Maßkrug');
    for (let i = 0; i < sf.sf_parameter_count(); ++i)
        assert.equal (sf.sf_program_value (0, i), sf.sf_parameter_default (i), text (sf.sf_parameter_id (i)));
});

test ('the bar counter\'s drinks and their words', () =>
{
    sf.sf_init (48000);
    assert.equal (sf.sf_drink_count(), 7);
    assert.equal (text (sf.sf_drink_name (0)), 'Bierfass');
    assert.equal (text (sf.sf_drink_name (1)), 'Maßkrug');
    assert.equal (text (sf.sf_drink_name (6)), 'Sprudel');
    assert.equal (text (sf.sf_drink_shape (0)), 'barrel');
    assert.equal (text (sf.sf_drink_shape (5)), 'bottle');
    assert.equal (text (sf.sf_drink_shape (6)), 'bottle');
    assert.equal (sf.sf_drink_colour (4) >>> 0, 0xff4b1d0c);
    assert.equal (sf.sf_drink_first_note (0), 24);
    assert.equal (sf.sf_drink_last_note (6), 107);
    assert.ok (Math.abs (sf.sf_drink_burping_level() - 0.03) < 1e-7);
    assert.equal (text (sf.sf_drink_name (7)), '');
    // Type and vowel as their parameters hold them: Bierbass with the "ö" of 0.5, Hickser with "o".
    assert.equal (text (sf.sf_burp_word (0, 60, 0.5)), 'Rööölps!');
    assert.equal (text (sf.sf_burp_word (1, 40, 0.75)), 'Grraaaargh!');
    assert.equal (text (sf.sf_burp_word (2, 80, 0)), 'Gluckurps!');
    assert.equal (text (sf.sf_burp_word (3.9, 60, 0.25)), 'Hock-hock!');
});

test ('values are kept within the range and on its steps', () =>
{
    sf.sf_init (48000);
    const gain = indexOf ('gain');
    sf.sf_set_parameter (gain, 100);
    assert.equal (sf.sf_get_parameter (gain), sf.sf_parameter_max (gain));
    sf.sf_set_parameter (gain, -3.04);
    assert.ok (Math.abs (sf.sf_get_parameter (gain) + 3.0) < 1e-5);
    sf.sf_set_parameter (indexOf ('type'), 2.4);
    assert.equal (sf.sf_get_parameter (indexOf ('type')), 2);
});

test ('a bad scale changes nothing, a good one retunes the next notes', () =>
{
    sf.sf_init (48000);
    const frequencies = () => [...Array (128).keys()].map ((key) => sf.sf_key_frequency (key));
    const equal = frequencies();
    assert.equal (equal[69], 440);
    assert.equal (loadTuning ('Kaputt\n2\n100.\nzwei Drittel\n'), 0);
    assert.match (text (sf.sf_tuning_message()), /^Skala: Zeile 4: /);
    assert.equal (text (sf.sf_tuning_name()), 'Gleichstufig');
    assert.deepEqual (frequencies(), equal);

    const edo19 = ['19 gleiche Stufen', '19', ...[...Array (19).keys()].map ((k) => `${(1200 * (k + 1) / 19).toFixed (6)}`)].join ('\n');
    assert.equal (loadTuning (edo19), 1);
    assert.equal (text (sf.sf_tuning_message()), '');
    assert.equal (text (sf.sf_tuning_name()), '19 gleiche Stufen');
    const ratio = sf.sf_key_frequency (61) / sf.sf_key_frequency (60);
    assert.ok (Math.abs (1200 * Math.log2 (ratio) - 1200 / 19) < 0.01, `step of ${1200 * Math.log2 (ratio)} cents`);

    assert.equal (loadTuning ('x'.repeat (1024 * 1024 + 1)), 0);
    assert.match (text (sf.sf_tuning_message()), /zu groß/);
    assert.equal (text (sf.sf_tuning_name()), '19 gleiche Stufen');

    assert.equal (loadTuning (''), 1);
    assert.equal (sf.sf_key_frequency (69), 440);
});

test ('a 33rd note takes over a sounding voice', () =>
{
    sf.sf_init (48000);
    sf.sf_set_parameter (indexOf ('length'), 8);
    for (let i = 0; i < 33; ++i)
        sf.sf_midi (i, 0x90, 30 + i, 100);
    assert.ok (render (4) > 0.01);
    assert.equal (sf.sf_active_voices(), 32);
    sf.sf_midi (0, 0xb0, 123, 0);
    render (400);
    assert.equal (sf.sf_active_voices(), 0);
});

test ('a message beyond the render plays on its last sample', () =>
{
    sf.sf_init (48000);
    sf.sf_midi (5000, 0x90, 60, 100);
    sf.sf_render (128);
    assert.equal (sf.sf_active_voices(), 1);
    sf.sf_midi (0, 0x90, 300, 100); // not a key
    sf.sf_midi (0, 0xf8, 0, 0);     // not a channel message
    sf.sf_render (128);
    assert.equal (sf.sf_active_voices(), 1);
});

test ('any sample rate a page may pass plays without trapping', () =>
{
    for (const rate of [0, -1, NaN, Infinity, 50, 3000, 22050, 44100, 192000, 768000, 1e12])
    {
        sf.sf_init (rate);
        sf.sf_midi (0, 0x90, 60, 100);
        sf.sf_set_parameter (indexOf ('cellar'), 1);
        const peak = render (20);
        assert.ok (Number.isFinite (peak) && peak <= 1, `rate ${rate}: peak ${peak}`);
    }
});

/** Standard with no roughness, no cellar and an endless length: a held burp keeps one pitch. */
const steadySound = () =>
{
    sf.sf_init (48000);
    sf.sf_set_parameter (indexOf ('roughness'), 0);
    sf.sf_set_parameter (indexOf ('cellar'), 0);
    sf.sf_set_parameter (indexOf ('length'), 8);
};
/** The pitch of a note held for 1.5 s, measured over the second after its first 0.4 s. */
const heldPitch = (channel, key) =>
{
    sf.sf_midi (0, 0x90 | (channel - 1), key, 100);
    const left = record (563);
    sf.sf_midi (0, 0xb0 | (channel - 1), 123, 0);
    render (400);
    return estimateFundamental (left.subarray (19200, 67200), 48000);
};

test ('an MPE note sounds at the bend of its own channel', () =>
{
    // Channel 2's wheel a quarter of the way up: half a semitone on a plain channel, twelve
    // semitones (of 48) once a configuration message made channel 2 a member of the lower zone.
    const wheelUp = [ 0xe1, 10240 & 0x7f, 10240 >> 7 ];
    steadySound();
    assert.equal (midiBytes (0, wheelUp), 1);
    const plain = heldPitch (2, 57);
    assert.ok (Math.abs (centsBetween (plain, noteToHz (57.5))) <= 3, `plain channel: ${plain} Hz`);

    steadySound();
    for (const [ number, value ] of [ [ 101, 0 ], [ 100, 6 ], [ 6, 15 ] ])
        assert.equal (midiBytes (0, [ 0xb0, number, value ]), 1);
    assert.equal (midiBytes (0, wheelUp), 1);
    const bent = heldPitch (2, 57);
    assert.ok (Math.abs (centsBetween (bent, noteToHz (69))) <= 3, `member channel: ${bent} Hz`);

    // The neighbour's note stays where its key is; the master's wheel all the way up bends both
    // by two semitones more.
    const neighbour = heldPitch (3, 57);
    assert.ok (Math.abs (centsBetween (neighbour, noteToHz (57))) <= 3, `channel 3: ${neighbour} Hz`);
    sf.sf_midi (0, 0xe0, 0x7f, 0x7f);
    const withMaster = heldPitch (2, 57);
    assert.ok (Math.abs (centsBetween (withMaster, noteToHz (71))) <= 4, `with the master's bend: ${withMaster} Hz`);
});

test ('MIDI Tuning Standard messages retune the keys', () =>
{
    sf.sf_init (48000);
    const equal60 = sf.sf_key_frequency (60);

    // A single-note change in real time: key 60 a quarter tone up, key 64 onto 63.
    assert.equal (midiBytes (0, [ 0xf0, 0x7f, 0x7f, 0x08, 0x02, 0x00, 0x02, 60, 60, 0x40, 0x00, 64, 63, 0, 0, 0xf7 ]), 1);
    render (1);
    assert.equal (text (sf.sf_tuning_name()), 'MIDI-Stimmung');
    assert.ok (Math.abs (centsBetween (sf.sf_key_frequency (60), equal60) - 50) < 0.01);
    assert.ok (Math.abs (centsBetween (sf.sf_key_frequency (64), noteToHz (63))) < 0.01);

    // A message without its end, and one with a byte of 0x80 in it, change nothing.
    assert.equal (midiBytes (0, [ 0xf0, 0x7f, 0x7f, 0x08, 0x02, 0x00, 0x01, 69, 70, 0, 0 ]), 0);
    assert.equal (midiBytes (0, [ 0xf0, 0x7f, 0x7f, 0x08, 0x02, 0x00, 0x01, 69, 0x80, 0, 0, 0xf7 ]), 1);
    render (1);
    assert.equal (sf.sf_key_frequency (69), 440);

    // Scale/octave, one byte per pitch class: every A 10 cents up; the next A sounds there.
    const offsets = Array (12).fill (0x40);
    offsets[9] = 0x40 + 10;
    assert.equal (midiBytes (0, [ 0xf0, 0x7e, 0x7f, 0x08, 0x08, 0x03, 0x7f, 0x7f, ...offsets, 0xf7 ]), 1);
    sf.sf_set_parameter (indexOf ('roughness'), 0);
    sf.sf_set_parameter (indexOf ('cellar'), 0);
    sf.sf_set_parameter (indexOf ('length'), 8);
    render (1);
    assert.ok (Math.abs (centsBetween (sf.sf_key_frequency (57), noteToHz (57)) - 10) < 0.01);
    const tuned = heldPitch (1, 57);
    assert.ok (Math.abs (centsBetween (tuned, noteToHz (57)) - 10) <= 3, `${tuned} Hz`);

    // A bulk dump names the tuning: every key 25 cents up, as "Kneipenstimmung".
    const dump = [ 0x7e, 0x7f, 0x08, 0x01, 0x00, ...new TextEncoder().encode ('Kneipenstimmung ') ];
    for (let key = 0; key < 128; ++key)
        dump.push (key, 0x20, 0x00);
    dump.push (dump.reduce ((sum, byte) => sum ^ byte, 0) & 0x7f);
    assert.equal (midiBytes (0, [ 0xf0, ...dump, 0xf7 ]), 1);
    render (1);
    assert.equal (text (sf.sf_tuning_name()), 'Kneipenstimmung');
    assert.ok (Math.abs (centsBetween (sf.sf_key_frequency (69), 440) - 25) < 0.01);

    // A scale loaded afterwards names the tuning again.
    assert.equal (loadTuning (''), 1);
    render (1);
    assert.equal (text (sf.sf_tuning_name()), 'Gleichstufig');
});

let failed = 0;
for (const { name, body } of cases)
{
    try
    {
        body();
        console.log (`ok   ${name}`);
    }
    catch (error)
    {
        ++failed;
        console.log (`FAIL ${name}\n${error.stack}`);
    }
}
process.exit (failed === 0 ? 0 : 1);
