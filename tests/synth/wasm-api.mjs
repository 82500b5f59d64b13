// What the web page relies on from the engine's WebAssembly module, under Node: the parameter
// table and the programs as the instrument has them, a bad Scala text refused with its German
// reason and the tuning left as it was, a good one retuning the next notes, 32 voices taken over
// by a 33rd note, a message meant for beyond a render played on its last sample, and values set
// outside a knob's range kept within it.
//   node wasm-api.mjs MODULE
import { readFileSync } from 'node:fs';
import assert from 'node:assert/strict';
import { makeImports } from '../../web/engine/imports.js';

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
