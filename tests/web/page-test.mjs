// The page in a real browser: Debian's Chromium, headless, loads the built page from a local server
// and is played as a musician plays it, with the mouse, the computer keys, the knobs, the sound menu
// and a dropped Scala file. What the instrument plays is recorded as it leaves the audio worklet
// and measured.
//   node tests/web/page-test.mjs [WASM]
// WASM: an engine module built before (build/web-engine/simd128/schluerforgel.wasm); without it
// the page is built with its engine. Screenshots go to the run's scratch folder, which is kept when
// SCHLUERFORGEL_KEEP_SCRATCH is set.

import assert from 'node:assert/strict';
import { mkdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { pathToFileURL } from 'node:url';

import { buildPage, evaluateQuietly, launchBrowser, makeScratch, root, serve } from './harness.mjs';
import { centsBetween, estimateFundamental, noteToHz, onsetOf, rms } from './pitch.mjs';

const scratch = makeScratch ('web-test');
const shots = join (scratch.folder, 'screenshots');
mkdirSync (shots);
let site;
let server;
let browser;
let page;
let module; // the engine, instantiated here, says what the page should show
const consoleProblems = [];

const sleep = (ms) => new Promise ((resolve) => setTimeout (resolve, ms));

function text (engine, pointer)
{
    const bytes = new Uint8Array (engine.memory.buffer);
    let end = pointer;

    while (bytes[end] !== 0)
        ++end;

    return new TextDecoder ().decode (bytes.subarray (pointer, end));
}

/** Values the instrument keeps may come back rounded by a float's last bit. */
const sameValue = (a, b) => Math.abs (a - b) <= 1e-6 * Math.max (1, Math.abs (b));

async function freshEngine ()
{
    const { instantiateEngine } = await import (pathToFileURL (join (site, 'engine.js')));
    const engine = instantiateEngine (module);
    engine.sf_init (48000);
    return engine;
}

function watch (target)
{
    target.on ('console', (message) =>
    {
        if (message.type () === 'error')
            consoleProblems.push (`console: ${message.text ()}`);
    });
    target.on ('pageerror', (error) => consoleProblems.push (`page: ${error.message}`));
    target.on ('requestfailed', (request) => consoleProblems.push (`request: ${request.url ()}`));
}

async function screenshot (name)
{
    await page.screenshot ({ path: join (shots, `${name}.png`) });
}

/** Starts a recording of `seconds` of the worklet's output, does `play`, and returns the left
    channel with its rate. */
async function record (seconds, play, target = page)
{
    await target.evaluate ((s) => { window.testRecording = window.schluerforgel.audio.record (s); }, seconds);
    await play ();
    const recording = await target.evaluate (() => window.testRecording.then (
        (r) => ({ left: Array.from (r.left), sampleRate: r.sampleRate })));
    return { left: Float32Array.from (recording.left), sampleRate: recording.sampleRate };
}

async function keyCentre (key, fromTop = 0.85)
{
    const box = await (await page.$(`[data-key="${key}"]`)).boundingBox ();
    return [ box.x + box.width / 2, box.y + box.height * fromTop ];
}

async function clickKey (key, holdMs)
{
    const [ x, y ] = await keyCentre (key);
    await page.mouse.move (x, y);
    await page.mouse.down ();
    await sleep (holdMs);
    await page.mouse.up ();
}

async function touchKey (key, holdMs)
{
    const [ x, y ] = await keyCentre (key);
    await page.touchscreen.touchStart (x, y);
    await sleep (holdMs);
    await page.touchscreen.touchEnd ();
}

async function pressComputerKey (character, holdMs)
{
    await page.keyboard.down (character);
    await sleep (holdMs);
    await page.keyboard.up (character);
}

/** A computer key as a layout other than the test's reports it: its place (`code`) and the letter
    printed on it (`key`). */
async function pressKeyAt (code, key, holdMs)
{
    const send = (type) => page.evaluate ((t, c, k) => document.dispatchEvent (
        new KeyboardEvent (t, { code: c, key: k, bubbles: true, cancelable: true })), type, code, key);
    await send ('keydown');
    await sleep (holdMs);
    await send ('keyup');
}

async function knobState (id)
{
    return page.$eval (`.knob[data-id="${id}"]`, (knob) => ({
        value: Number (knob.querySelector ('.dial').getAttribute ('aria-valuenow')),
        text: knob.querySelector ('.knob-value').textContent,
    }));
}

async function turnKnob (id, pixelsUp)
{
    const box = await (await page.$(`.knob[data-id="${id}"] .dial`)).boundingBox ();
    const x = box.x + box.width / 2;
    const y = box.y + box.height / 2;
    await page.mouse.move (x, y);
    await page.mouse.down ();
    await page.mouse.move (x, y - pixelsUp, { steps: 8 });
    await page.mouse.up ();
}

/** Turns a knob to one end with the keyboard (Home or End on the focused knob). */
async function knobToEnd (id, key)
{
    await page.$eval (`.knob[data-id="${id}"] .dial`, (dial) => dial.focus ());
    await page.keyboard.press (key);
}

/** "Standard" chosen from the sound menu, then, as the native pitch tests do, no roughness (no
    drift, no jitter), no cellar and an endless length, so that a held burp keeps one pitch. */
async function steadySound ()
{
    await page.click ('#sound-name');
    await (await page.waitForSelector ('#sound-menu:not([hidden]) li', { visible: true })).click ();
    await knobToEnd ('roughness', 'Home');
    await knobToEnd ('cellar', 'Home');
    await knobToEnd ('length', 'End');
    await page.evaluate (() => document.activeElement?.blur ());
}

/** The pitch of a burp held for 1.6 s: measured from 0.4 s after its start, over a second. */
async function heldPitch (play, target = page)
{
    const { left, sampleRate } = await record (2.2, async () =>
    {
        await sleep (100);
        await play ();
    }, target);
    const onset = onsetOf (left, sampleRate);
    assert.ok (onset !== null, 'the recording is silent');
    const from = onset + Math.round (0.4 * sampleRate);
    return estimateFundamental (left.subarray (from, from + sampleRate), sampleRate);
}

/** What the instrument in the audio thread holds. */
function workletState ()
{
    return page.evaluate (() => window.schluerforgel.audio.state ());
}

/** Waits (up to five seconds) until every burp has ended; returns how many still sound. */
async function silence ()
{
    let voices = (await workletState ()).activeVoices;

    for (let waited = 0; waited < 5000 && voices !== 0; waited += 100)
    {
        await sleep (100);
        voices = (await workletState ()).activeVoices;
    }

    return voices;
}

/** Opens the tuning menu and chooses one of its entries. */
async function chooseFromTuningMenu (entry)
{
    await page.click ('#tuning');
    const item = await page.waitForSelector (`#tuning-menu:not([hidden]) [data-load="${entry}"]`, { visible: true });
    await item.click ();
}

/** Drops files ({ name, content }) on the page and waits for its answer, which names `answerNames`
    (the first file's name unless told). */
async function dropFiles (files, answerNames = [ files[0].name ])
{
    await page.evaluate ((all) =>
    {
        const transfer = new DataTransfer ();

        for (const { name, content } of all)
            transfer.items.add (new File ([ content ], name, { type: 'text/plain' }));

        window.dispatchEvent (new DragEvent ('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
    }, files);

    // The page reads the files before it answers: their names appear in the message line.
    await page.waitForFunction ((names) => names.every ((n) => document.getElementById ('message').textContent.includes (n)),
                                { timeout: 10000 }, answerNames);
}

const dropFile = (name, content) => dropFiles ([ { name, content } ]);

/** The message line: its text, and whether it tells of a fault. */
const messageLine = () => page.$eval ('#message', (m) => ({ text: m.textContent, error: m.classList.contains ('error') }));

before (async () =>
{
    site = join (scratch.folder, 'site');
    buildPage (site, process.argv[2] ?? null);
    module = new WebAssembly.Module (readFileSync (join (site, 'schluerforgel.wasm')));
    server = await serve (site);
    browser = await launchBrowser (scratch.folder);
    page = await browser.newPage ();
    await page.setViewport ({ width: 1000, height: 740 });
    watch (page);

    // Headless Chromium lets every page play at once; a desktop browser holds the sound back until
    // the first click or key. The page meets that rule here as it would there.
    await page.evaluateOnNewDocument (() =>
    {
        const Real = window.AudioContext;
        window.AudioContext = class extends Real
        {
            constructor (options)
            {
                super (options);

                if (! navigator.userActivation.hasBeenActive)
                    this.suspend ();
            }
        };
    });

    // A MIDI keyboard, as Web MIDI offers one (headless Chromium has none to offer): the test plays
    // it with window.testMidi ([status, data1, data2], timeStamp), stamped now unless told.
    await page.evaluateOnNewDocument (() =>
    {
        const input = { name: 'Prüfklavier', state: 'connected', onmidimessage: null };
        window.testMidi = (bytes, timeStamp = performance.now ()) =>
            input.onmidimessage?.({ data: new Uint8Array (bytes), timeStamp });
        window.testMidiRequests = 0;
        Object.defineProperty (navigator, 'requestMIDIAccess', {
            value: async () =>
            {
                ++window.testMidiRequests;
                return { inputs: new Map ([ [ 'prüfklavier', input ] ]), onstatechange: null };
            } });
    });

    await page.goto (server.url);

    for (let i = 0; i < 200 && await evaluateQuietly (page, 'document.documentElement.dataset.ready') !== 'true'; ++i)
        await sleep (50);
});

after (async () =>
{
    await browser?.close ();
    server?.stop ();
    console.log (`screenshots: ${shots}`);
    scratch.remove ();
});

describe ('the page in Chromium', () =>
{
    test ('asks for a click before it sounds, and a click starts the sound', async () =>
    {
        let shown = 'none';

        for (let waited = 0; waited < 5000 && shown !== 'flex'; waited += 100)
        {
            await sleep (100);
            shown = await evaluateQuietly (page, 'getComputedStyle (document.getElementById ("start")).display');
        }

        assert.equal (shown, 'flex');
        assert.equal (await evaluateQuietly (page, 'window.schluerforgel.audio.context.state'), 'suspended');
        await screenshot ('1-click-to-start');

        await page.click ('#start-button');
        let state = 'suspended';

        for (let waited = 0; waited < 5000 && state !== 'running'; waited += 100)
        {
            await sleep (100);
            state = await evaluateQuietly (page, 'window.schluerforgel.audio.context.state');
        }

        assert.equal (state, 'running');
        assert.equal (await page.$eval ('#start', (notice) => notice.hidden), true);
    });

    test ('shows the ten knobs, type and mode with the instrument\'s own names and texts', async () =>
    {
        const engine = await freshEngine ();
        const count = engine.sf_parameter_count ();
        const knobIds = [];

        for (let index = 0; index < count; ++index)
        {
            const id = text (engine, engine.sf_parameter_id (index));
            const choices = engine.sf_parameter_choice_count (index);
            const caption = text (engine, engine.sf_parameter_caption (index));

            if (choices === 0)
            {
                knobIds.push (id);
                const shown = await page.$eval (`.knob[data-id="${id}"]`, (knob) => ({
                    caption: knob.querySelector ('.knob-caption').textContent,
                    text: knob.querySelector ('.knob-value').textContent,
                }));
                assert.deepEqual (shown, { caption,
                                           text: text (engine, engine.sf_parameter_text (index, engine.sf_parameter_default (index))) });
            }
            else
            {
                const buttons = await page.$$eval (`#${id} button`, (all) => all.map ((b) => b.textContent));
                const expected = [];

                for (let choice = 0; choice < choices; ++choice)
                    expected.push (text (engine, engine.sf_parameter_choice (index, choice)));

                assert.deepEqual (buttons, expected);
                assert.equal (await page.$eval (`#${id}-caption`, (c) => c.textContent), caption);

                const tooltips = await page.$$eval (`#${id} button`, (all) => all.map ((b) => b.title));
                const expectedTooltips = [];

                for (let choice = 0; choice < choices; ++choice)
                    expectedTooltips.push (text (engine, engine.sf_parameter_choice_tooltip (index, choice)));

                assert.deepEqual (tooltips, expectedTooltips);
                assert.ok (tooltips.every ((tooltip) => tooltip.length > 0), `${id}: a button without a tooltip`);
            }
        }

        assert.equal (knobIds.length, 10);
        assert.equal (await page.$eval ('#sound-name', (b) => b.textContent), text (engine, engine.sf_program_name (0)));
        assert.equal (await page.$eval ('#tuning', (b) => b.textContent), 'Gleichstufig');
        await screenshot ('2-loaded');
    });

    test ('the play mode says under the bars what it does, and a click on the other mode says its own', async () =>
    {
        const engine = await freshEngine ();
        const index = await page.evaluate (() => window.schluerforgel.instrument.parameter ('mode').index);
        const hintOf = (choice) => `${text (engine, engine.sf_parameter_choice (index, choice))}: ${
            text (engine, engine.sf_parameter_choice_hint (index, choice))}`;
        const line = () => page.$eval ('#message', (m) => m.textContent);

        assert.ok (text (engine, engine.sf_parameter_choice_hint (index, 1)).length > 0);
        assert.equal (await line (), hintOf (0));
        await page.click ('#mode button:nth-child(2)');
        await page.waitForFunction ((expected) => document.getElementById ('message').textContent === expected, {},
                                    hintOf (1));
        await page.click ('#mode button:nth-child(1)');
        await page.waitForFunction ((expected) => document.getElementById ('message').textContent === expected, {},
                                    hintOf (0));
    });

    // Each way of playing a key: the burp must sound at that key's equal-tempered pitch.
    const hold = 1600;
    const strikes = [
        { how: 'a click on C3', key: 48, play: () => clickKey (48, hold) },
        { how: 'a click on A4', key: 69, play: () => clickKey (69, hold) },
        { how: 'a click on F#2 (a black key)', key: 42, play: () => clickKey (42, hold) },
        { how: 'a finger on D5', key: 74, play: () => touchKey (74, hold) },
        { how: 'the computer key "j" (B3)', key: 59, play: () => pressComputerKey ('j', hold) },
        { how: 'the computer key "a" (C3)', key: 48, play: () => pressComputerKey ('a', hold) },
        { how: 'the computer key ";" (E4)', key: 64, play: () => pressComputerKey (';', hold) },
        { how: 'the computer key at y\'s place, printed "z" on a German keyboard (G#3)', key: 56,
          play: () => pressKeyAt ('KeyY', 'z', hold) },
    ];

    test ('a steady sound for measuring pitches, set with the sound menu and the knobs', async () =>
    {
        await steadySound ();
        const engine = await freshEngine ();
        const ends = { roughness: 'sf_parameter_min', cellar: 'sf_parameter_min', length: 'sf_parameter_max' };

        for (const [ id, end ] of Object.entries (ends))
        {
            const index = await page.evaluate ((i) => window.schluerforgel.instrument.parameter (i).index, id);
            const shown = await knobState (id);
            const value = engine[end] (index);
            assert.ok (sameValue (shown.value, value), `${id} is at ${shown.value}, not ${value}`);
            assert.equal (shown.text, text (engine, engine.sf_parameter_text (index, value)));
        }
    });

    for (const strike of strikes)
    {
        test (`${strike.how} burps at the key's pitch`, async () =>
        {
            const hz = await heldPitch (async () =>
            {
                const playing = strike.play ();
                await sleep (600);
                await screenshot (`3-playing-${strike.key}`);
                await playing;
            });
            assert.ok (hz !== null, 'no burp with a clear pitch in the recording');
            const cents = centsBetween (hz, noteToHz (strike.key));
            assert.ok (Math.abs (cents) <= 2, `${hz.toFixed (3)} Hz is ${cents.toFixed (2)} cents off`);
            await sleep (300);
        });
    }

    test ('the key printed "y" on a German keyboard, below the row, plays nothing', async () =>
    {
        assert.equal (await silence (), 0);
        const pressing = pressKeyAt ('KeyZ', 'y', 600);
        await sleep (300);
        assert.deepEqual (await page.$$eval ('.key.down', (keys) => keys.map ((k) => Number (k.dataset.key))), []);
        assert.equal ((await workletState ()).activeVoices, 0);
        await pressing;
    });

    test ('sliding along the keys plays each key it reaches, and a lifted mouse plays none', async () =>
    {
        const down = () => page.$$eval ('.key.down', (keys) => keys.map ((k) => Number (k.dataset.key)));
        const at = async (key) => page.mouse.move (...await keyCentre (key), { steps: 4 });

        await at (60);
        await page.mouse.down ();
        assert.deepEqual (await down (), [ 60 ]);
        await at (62);
        assert.deepEqual (await down (), [ 62 ]);
        await page.mouse.move (500, 20, { steps: 4 }); // off the keyboard, still pressed
        assert.deepEqual (await down (), []);
        await at (64);
        assert.deepEqual (await down (), [ 64 ]);
        await page.mouse.up ();
        assert.deepEqual (await down (), []);
        await at (65);
        assert.deepEqual (await down (), []);

        // Every burp ends after its release: no key was left hanging.
        let voices = -1;

        for (let waited = 0; waited < 5000 && voices !== 0; waited += 100)
        {
            await sleep (100);
            voices = (await workletState ()).activeVoices;
        }

        assert.equal (voices, 0);
    });

    test ('a MIDI keyboard plays notes, bends them with its wheel and holds them with its pedal', async () =>
    {
        const midi = (bytes) => page.evaluate ((b) => window.testMidi (b), bytes);
        const voices = async () => (await workletState ()).activeVoices;
        const settle = async (count) =>
        {
            let now = -1;

            for (let waited = 0; waited < 5000 && now !== count; waited += 100)
            {
                await sleep (100);
                now = await voices ();
            }

            return now;
        };

        // Clicks, keys and fingers so far asked nobody for MIDI: only the MIDI button does.
        assert.equal (await page.evaluate (() => window.testMidiRequests), 0);
        assert.equal (await page.$eval ('#midi-status', (status) => status.textContent), '');
        await page.click ('#midi');
        await page.waitForFunction (() => document.getElementById ('midi-status').textContent === 'MIDI: Prüfklavier',
                                    { timeout: 5000 });
        assert.equal (await page.evaluate (() => window.testMidiRequests), 1);
        assert.equal (await page.$eval ('#midi', (button) => button.hidden), true);

        // A note on channel 3, shown on the keyboard, at its key's pitch.
        const note = async (key) => heldPitch (async () =>
        {
            await midi ([ 0x92, key, 100 ]);
            await sleep (300);
            assert.deepEqual (await page.$$eval ('.key.down', (keys) => keys.map ((k) => Number (k.dataset.key))), [ key ]);
            await sleep (1300);
            await midi ([ 0x82, key, 0 ]);
        });
        const plain = await note (57);
        assert.ok (Math.abs (centsBetween (plain, noteToHz (57))) <= 2, `${plain} Hz`);
        assert.equal (await settle (0), 0);

        // The wheel all the way up bends by two semitones, back in the middle by none.
        await midi ([ 0xe2, 0x7f, 0x7f ]);
        const bent = await note (57);
        assert.ok (Math.abs (centsBetween (bent, noteToHz (59))) <= 2, `bent to ${bent} Hz`);
        await midi ([ 0xe2, 0x00, 0x40 ]);
        assert.equal (await settle (0), 0);

        // A MIDI Tuning Standard message from the keyboard (a single note tuning change, in real
        // time) retunes A3 to B3's pitch; the next one puts it back.
        await midi ([ 0xf0, 0x7f, 0x7f, 0x08, 0x02, 0x00, 0x01, 57, 59, 0, 0, 0xf7 ]);
        const retuned = await note (57);
        assert.ok (Math.abs (centsBetween (retuned, noteToHz (59))) <= 2, `retuned to ${retuned} Hz`);
        await midi ([ 0xf0, 0x7f, 0x7f, 0x08, 0x02, 0x00, 0x01, 57, 57, 0, 0, 0xf7 ]);
        assert.equal (await settle (0), 0);

        // The pedal holds a released key until it lets go; the modulation wheel and clock bytes
        // pass without harm.
        await midi ([ 0xb2, 64, 127 ]);
        await midi ([ 0xb2, 1, 90 ]);
        await midi ([ 0xf8 ]);
        await midi ([ 0x92, 60, 100 ]);
        await sleep (200);
        await midi ([ 0x82, 60, 0 ]);
        await sleep (800);
        assert.equal (await voices (), 1, 'the pedal did not hold the note');
        await midi ([ 0xb2, 64, 0 ]);
        await midi ([ 0xb2, 1, 0 ]);
        assert.equal (await settle (0), 0);
    });

    test ('MIDI messages that arrive together sound as far apart as they were played', async () =>
    {
        // Held notes that end quickly on release and no cellar, so each note stands alone.
        const saved = await page.evaluate (() => window.schluerforgel.instrument.values ());
        const setTo = (values) => page.evaluate ((v) =>
        {
            const instrument = window.schluerforgel.instrument;

            for (const [ id, value ] of Object.entries (v))
                instrument.setValue (instrument.parameter (id).index, value);
        }, values);
        const index = (id) => page.evaluate ((i) => window.schluerforgel.instrument.parameter (i).index, id);
        const restore = Object.fromEntries (await Promise.all ([ 'mode', 'release', 'cellar' ].map (
            async (id) => [ id, saved[await index (id)] ])));
        await setTo ({ mode: 0, release: 0.01, cellar: 0 });

        // A note, its release 50 ms later and the note again 350 ms after the first, all given to
        // the page at once, as a busy page hands on what a keyboard sent meanwhile.
        const apartMs = 350;
        const { left, sampleRate } = await record (1.2, () => page.evaluate ((apart) =>
        {
            const first = performance.now () + 150;
            window.testMidi ([ 0x91, 60, 100 ], first);
            window.testMidi ([ 0x81, 60, 0 ], first + 50);
            window.testMidi ([ 0x91, 60, 100 ], first + apart);
        }, apartMs));
        await setTo (restore);

        // Onsets: the first sound after silence, and the first after 20 ms of silence again.
        const audible = (sample) => Math.abs (sample) > 1e-3;
        const firstOnset = left.findIndex (audible);
        assert.ok (firstOnset >= 0, 'the recording is silent');
        const quietFrames = Math.round (0.02 * sampleRate);
        let secondOnset = -1;

        for (let i = firstOnset, quiet = 0; i < left.length && secondOnset < 0; ++i)
        {
            if (audible (left[i]) && quiet >= quietFrames)
                secondOnset = i;

            quiet = audible (left[i]) ? 0 : quiet + 1;
        }

        assert.ok (secondOnset > 0, 'the two notes sounded as one');
        const heardMs = (secondOnset - firstOnset) / sampleRate * 1000;
        assert.ok (Math.abs (heardMs - apartMs) <= 1, `the notes came ${heardMs.toFixed (2)} ms apart, not ${apartMs} ms`);
    });

    test ('when the browser keeps MIDI to itself, the status says so plainly and the button stays to ask again', async () =>
    {
        const other = await browser.newPage ();
        await other.evaluateOnNewDocument (() =>
        {
            Object.defineProperty (navigator, 'requestMIDIAccess', {
                value: async () => { throw new DOMException ('Permission denied', 'NotAllowedError'); } });
        });
        await other.goto (server.url);
        await other.waitForFunction (() => document.documentElement.dataset.ready === 'true', { timeout: 20000 });
        assert.equal (await other.$eval ('#midi-status', (status) => status.textContent), '');
        await other.click ('#midi');
        await other.waitForFunction (() => document.getElementById ('midi-status').textContent.includes ('nicht freigegeben'),
                                     { timeout: 5000 });
        assert.equal (await other.$eval ('#midi-status', (status) => status.textContent),
                      'MIDI: vom Browser nicht freigegeben – erlauben lässt es sich in den Einstellungen der Website');
        assert.equal (await other.$eval ('#midi', (button) => button.hidden || button.disabled), false);
        await other.close ();
    });

    test ('turning the Lautstärke knob turns the burp down by what its text says', async () =>
    {
        const before = await knobState ('gain');
        const level = async () =>
        {
            const { left, sampleRate } = await record (1.3, () => clickKey (55, 800));
            const onset = onsetOf (left, sampleRate);
            assert.ok (onset !== null, 'silent recording');
            await sleep (400);
            return 20 * Math.log10 (rms (left, onset + Math.round (0.2 * sampleRate), onset + Math.round (0.7 * sampleRate)));
        };

        const loud = await level ();
        await turnKnob ('gain', -60);
        const turned = await knobState ('gain');
        assert.notEqual (turned.text, before.text);
        assert.ok (turned.value < before.value - 3, `the knob only went from ${before.value} to ${turned.value}`);

        const state = await workletState ();
        const index = await page.evaluate (() => window.schluerforgel.instrument.parameter ('gain').index);
        assert.equal (state.values[index], turned.value);

        const quiet = await level ();
        const expected = turned.value - before.value;
        assert.ok (Math.abs ((quiet - loud) - expected) < 1,
                   `the burp got ${(quiet - loud).toFixed (2)} dB louder, the knob says ${expected.toFixed (2)} dB`);
        assert.match (await page.$eval ('#sound-name', (b) => b.textContent), / \*$/);
        await screenshot ('4-knob-turned');
    });

    test ('choosing each factory sound moves every knob and button to its values', async () =>
    {
        const engine = await freshEngine ();
        const programs = engine.sf_program_count ();
        const count = engine.sf_parameter_count ();
        assert.ok (programs > 1);

        for (let program = 1; program < programs; ++program)
        {
            const name = text (engine, engine.sf_program_name (program));
            await page.click ('#sound-name');
            const items = await page.$$('#sound-menu li');
            assert.equal (items.length, programs);
            await items[program].click ();
            await sleep (100);

            assert.equal (await page.$eval ('#sound-name', (b) => b.textContent), name);
            const state = await workletState ();

            for (let index = 0; index < count; ++index)
            {
                const id = text (engine, engine.sf_parameter_id (index));
                const value = engine.sf_program_value (program, index);
                assert.ok (sameValue (state.values[index], value),
                           `${name}: ${id} is ${state.values[index]} in the audio thread, not ${value}`);

                if (engine.sf_parameter_choice_count (index) > 0)
                {
                    const checked = await page.$$eval (`#${id} button`,
                                                       (all) => all.map ((b) => b.getAttribute ('aria-checked')));
                    assert.equal (checked.indexOf ('true'), Math.round (value), `${name}: ${id}`);
                }
                else
                {
                    const shown = await knobState (id);
                    assert.ok (sameValue (shown.value, value), `${name}: ${id} shows ${shown.value}, not ${value}`);
                    assert.equal (shown.text, text (engine, engine.sf_parameter_text (index, value)), `${name}: ${id}`);
                }
            }

            if (program === 1)
                await screenshot ('5-factory-sound');
        }

        // The arrows step on from the last sound to the first and back, as the window's do.
        await page.click ('#next-sound');
        assert.equal (await page.$eval ('#sound-name', (b) => b.textContent), text (engine, engine.sf_program_name (0)));
        await page.keyboard.press ('ArrowLeft');
        assert.equal (await page.$eval ('#sound-name', (b) => b.textContent),
                      text (engine, engine.sf_program_name (programs - 1)));
    });

    test ('a bad Scala file shows why and changes nothing; a good one retunes the keys', async () =>
    {
        const frequenciesBefore = (await workletState ()).keyFrequencies;
        const bad = '! kaputt.scl\nKeine Skala\nzwölf\n100.0\n';

        // What the instrument says about this file.
        const engine = await freshEngine ();
        const bytes = new TextEncoder ().encode (bad);
        new Uint8Array (engine.memory.buffer, engine.sf_text_buffer (bytes.length), bytes.length).set (bytes);
        assert.equal (engine.sf_load_tuning (bytes.length, 0), 0);
        const reason = text (engine, engine.sf_tuning_message ());
        assert.ok (reason.length > 0);

        await dropFile ('kaputt.scl', bad);
        const message = await messageLine ();
        assert.ok (message.error);
        assert.ok (message.text.includes (reason), `"${message.text}" does not say "${reason}"`);
        assert.ok (message.text.includes ('kaputt.scl'));
        assert.equal (await page.$eval ('#tuning', (b) => b.textContent), 'Gleichstufig');
        assert.deepEqual ((await workletState ()).keyFrequencies, frequenciesBefore);
        await screenshot ('6-bad-scale');

        // The shipped 19-tone scale, chosen from the tuning menu: key 60 stays, key 62 is two of
        // its steps above.
        const [ chooser ] = await Promise.all ([
            page.waitForFileChooser (),
            chooseFromTuningMenu ('scale'),
        ]);
        await chooser.accept ([ join (root, 'resources/tunings/19-edo.scl') ]);
        await page.waitForFunction (() => document.getElementById ('tuning').textContent !== 'Gleichstufig',
                                    { timeout: 10000 });
        assert.notEqual (await page.$eval ('#tuning', (b) => b.textContent), 'Gleichstufig');
        assert.equal (await page.$eval ('#message', (m) => m.classList.contains ('error')), false);

        await steadySound ();
        const hz = await heldPitch (() => clickKey (62, hold));
        const expected = noteToHz (60) * Math.pow (2, 2 / 19);
        assert.ok (hz !== null);
        assert.ok (Math.abs (centsBetween (hz, expected)) <= 2, `${hz} Hz, expected ${expected} Hz`);
        await sleep (400);

        // Files that cannot retune it leave the 19 tones as they are: an empty scale, an empty
        // mapping, and a good scale dropped with a broken mapping. Each message names the file it
        // is about and says the instrument's reason.
        const nineteen = await page.$eval ('#tuning', (b) => b.textContent);
        const nineteenFrequencies = (await workletState ()).keyFrequencies;
        const refusals = [
            { files: [ { name: 'leer.scl', content: '' } ], named: 'leer.scl', reason: 'Skala: Die Datei ist leer.' },
            { files: [ { name: 'leer.kbm', content: '' } ], named: 'leer.kbm', reason: 'Tastenbelegung: Die Datei ist leer.' },
            { files: [ { name: 'gut.scl', content: '! gut.scl\nGut\n1\n2/1\n' },
                       { name: 'halb.kbm', content: '! halb.kbm\n12\n0\n127\n60\n69\n440.0\n1\n' } ],
              named: 'halb.kbm', unnamed: 'gut.scl', reason: 'Tastenbelegung: Zeile 8:' },
        ];

        for (const refusal of refusals)
        {
            await dropFiles (refusal.files, [ refusal.named ]);
            const line = await messageLine ();
            assert.ok (line.error, line.text);
            assert.ok (line.text.startsWith (`„${refusal.named}“ nicht geladen: ${refusal.reason}`), line.text);

            if (refusal.unnamed)
                assert.ok (! line.text.includes (refusal.unnamed), line.text);

            assert.equal (await page.$eval ('#tuning', (b) => b.textContent), nineteen);
            assert.deepEqual ((await workletState ()).keyFrequencies, nineteenFrequencies);

            if (refusal === refusals[0])
                await screenshot ('6-empty-scale');

            await page.$eval ('#message', (m) => { m.textContent = ''; });
        }

        // Back to equal temperament.
        await chooseFromTuningMenu ('equal');
        assert.equal (await page.$eval ('#tuning', (b) => b.textContent), 'Gleichstufig');
        assert.deepEqual ((await workletState ()).keyFrequencies, frequenciesBefore);
    });

    test ('the engine is asked for at once from the page\'s head, and fetched once', async () =>
    {
        const fetches = await page.evaluate (() => performance.getEntriesByType ('resource')
            .filter ((entry) => entry.name.endsWith ('/schluerforgel.wasm')).map ((entry) => entry.initiatorType));
        assert.deepEqual (fetches, [ 'link' ]);
    });

    test ('while the engine loads, the page says so instead of showing an empty window', async () =>
    {
        const other = await browser.newPage ();
        await other.setViewport ({ width: 1000, height: 740 });
        await other.setRequestInterception (true);
        let letThrough;
        const held = new Promise ((resolve) => { letThrough = resolve; });
        other.on ('request', async (request) =>
        {
            if (request.url ().endsWith ('/schluerforgel.wasm'))
                await held;
            request.continue ();
        });

        await other.goto (server.url, { waitUntil: 'domcontentloaded' });
        await other.waitForSelector ('#loading', { visible: true, timeout: 5000 });
        assert.equal (await other.$eval ('#loading', (notice) => notice.textContent.trim ()), 'Die Schlürforgel wird geladen …');
        await other.screenshot ({ path: join (shots, '0-loading.png') });

        letThrough ();
        await other.waitForFunction (() => document.documentElement.dataset.ready === 'true', { timeout: 20000 });
        assert.equal (await other.$eval ('#loading', (notice) => notice.hidden), true);
        await other.close ();
    });

    test ('opened as a file, the page says to open it through a server', async () =>
    {
        const other = await browser.newPage ();
        await other.goto (pathToFileURL (join (site, 'index.html')).href);
        await other.waitForSelector ('#as-file', { visible: true, timeout: 5000 });
        assert.equal (await other.$eval ('#loading', (notice) => notice.hidden), true);
        assert.match (await other.$eval ('#as-file', (box) => box.textContent), /scripts\/web\.sh.*http:\/\/localhost/s);
        await other.screenshot ({ path: join (shots, '7-as-file.png') });
        await other.close ();
    });

    test ('over http from a name other than localhost, the page says why it cannot play and what to do', async () =>
    {
        // The server answers to any name; this one makes the page an insecure one, as a machine's
        // address in the home network does.
        const lanScratch = join (scratch.folder, 'lan');
        mkdirSync (lanScratch);
        const lanBrowser = await launchBrowser (lanScratch, [ '--host-resolver-rules=MAP orgel.lan 127.0.0.1' ]);

        try
        {
            const other = await lanBrowser.newPage ();
            await other.setViewport ({ width: 1000, height: 740 });
            const url = new URL (server.url);
            url.hostname = 'orgel.lan';
            await other.goto (url.href);
            await other.waitForSelector ('#unsupported:not([hidden])', { timeout: 10000 });
            assert.equal (await other.evaluate (() => window.isSecureContext), false);
            const message = await other.$eval ('#unsupported', (box) => box.textContent);
            assert.match (message, /https/);
            assert.ok (message.includes ('„orgel.lan“'), message);
            assert.ok (message.includes (`http://localhost:${url.port}/`), message);
            assert.equal (await other.$eval ('#loading', (notice) => notice.hidden), true);
            await other.screenshot ({ path: join (shots, '7-insecure-address.png') });
        }
        finally
        {
            await lanBrowser.close ();
        }
    });

    // A file the server does not have stops the start: the page says so, whichever it is.
    for (const { missing, says } of [
        { missing: 'midi.js', says: 'Ein Teil der Seite kam nicht vom Server an.' },
        { missing: 'schluerforgel.wasm', says: 'Der Klang „schluerforgel.wasm“ fehlt auf dem Server (404' },
        { missing: 'worklet.js', says: 'Das AudioWorklet „worklet.js“ ließ sich nicht laden' },
    ])
    {
        test (`without ${missing} on the server, the page says it could not start and why`, async () =>
        {
            const other = await browser.newPage ();
            await other.setRequestInterception (true);
            other.on ('request', (request) =>
            {
                if (new URL (request.url ()).pathname.endsWith (`/${missing}`))
                    request.respond ({ status: 404, contentType: 'text/plain', body: 'Nicht gefunden' });
                else
                    request.continue ();
            });
            await other.goto (server.url);
            await other.waitForSelector ('#broken:not([hidden])', { timeout: 10000 });
            assert.ok ((await other.$eval ('#broken-reason', (p) => p.textContent)).startsWith (says));
            assert.equal (await other.$eval ('#loading', (notice) => notice.hidden), true);
            await other.close ();
        });
    }

    // A browser that lacks one of these gets a message instead of a broken page.
    const lacks = [
        { missing: 'AudioWorkletNode', says: /AudioWorklet/, take: () => { delete window.AudioWorkletNode; } },
        { missing: 'a context\'s audioWorklet', says: /AudioWorklet/,
          take: () => { delete BaseAudioContext.prototype.audioWorklet; } },
        { missing: 'WebAssembly', says: /WebAssembly/, take: () => { delete window.WebAssembly; } },
        { missing: 'WebAssembly SIMD', says: /WebAssembly SIMD/,
          take: () =>
          {
              // A browser without SIMD finds a module with a SIMD instruction invalid.
              const validate = WebAssembly.validate;
              WebAssembly.validate = (bytes) => ! new Uint8Array (bytes).includes (253) && validate (bytes);
          } },
    ];

    for (const { missing, says, take } of lacks)
    {
        test (`a browser without ${missing} is told so`, async () =>
        {
            const other = await browser.newPage ();
            await other.evaluateOnNewDocument (take);
            await other.goto (server.url);
            await other.waitForSelector ('#unsupported:not([hidden])', { timeout: 10000 });
            const message = await other.$eval ('#unsupported', (box) => box.textContent);
            assert.match (message, says);
            assert.ok (! /undefined|Cannot/.test (message), message);
            await other.screenshot ({ path: join (shots, `7-without-${missing.replace (/\W+/g, '-')}.png`) });
            await other.close ();
        });
    }

    // A phone, held upright and sideways, played with fingers: its own layout instead of the
    // window shrunk to a fraction.
    const phones = [
        { name: 'upright', width: 390, height: 844 },
        { name: 'sideways', width: 844, height: 390 },
    ];

    for (const phone of phones)
    {
        test (`on a phone held ${phone.name} (${phone.width} x ${phone.height}), keys, texts and controls fit fingers and eyes, `
              + 'the octave buttons move the keys, and a tapped key burps at its pitch', async () =>
        {
            const other = await browser.newPage ();
            watch (other);

            try
            {
                await other.setViewport ({ width: phone.width, height: phone.height, isMobile: true, hasTouch: true,
                                           deviceScaleFactor: 3 });
                await other.goto (server.url);
                await other.waitForFunction (() => document.documentElement.dataset.ready === 'true', { timeout: 20000 });
                assert.equal (await other.$eval ('html', (html) => html.classList.contains ('phone')), true);

                // A finger starts the sound.
                if (await other.$eval ('#start', (notice) => ! notice.hidden))
                {
                    await other.tap ('#start-button');
                    await other.waitForFunction (() => document.getElementById ('start').hidden, { timeout: 5000 });
                }

                await other.screenshot ({ path: join (shots, `8-phone-${phone.name}.png`), fullPage: true });

                const whites = () => other.$$eval ('.key.white', (keys) => keys.filter ((k) => k.getClientRects ().length > 0)
                    .map ((k) => ({ key: Number (k.dataset.key), ...k.getBoundingClientRect ().toJSON () })));
                const shown = await whites ();
                assert.ok (shown.length >= 7, `only ${shown.length} white keys`);

                for (const key of shown)
                {
                    assert.ok (key.width >= 44, `key ${key.key} is ${key.width.toFixed (1)} px wide`);
                    assert.ok (key.left >= 0 && key.right <= phone.width + 0.5, `key ${key.key} is off the screen: ${JSON.stringify (key)}`);
                }

                // Every text on the page as big as it shows: an HTML element's font size, the
                // drawing's scaled as the drawing is.
                const small = await other.evaluate (() =>
                {
                    const found = [];
                    const walker = document.createTreeWalker (document.body, NodeFilter.SHOW_TEXT);

                    for (let node = walker.nextNode (); node; node = walker.nextNode ())
                    {
                        const element = node.parentElement;

                        if (node.textContent.trim () === '' || element.closest ('script, style, noscript, title'))
                            continue;

                        const style = getComputedStyle (element);

                        if (element.getClientRects ().length === 0 || style.visibility !== 'visible')
                            continue;

                        let size = parseFloat (style.fontSize);
                        const svg = element.closest ('svg');

                        if (svg)
                            size *= svg.getBoundingClientRect ().width / svg.viewBox.baseVal.width;
                        else
                            size *= element.getBoundingClientRect ().width / Math.max (1, element.offsetWidth || 1);

                        if (size < 11.9) // a layout box counts in whole pixels
                            found.push (`"${node.textContent.trim ().slice (0, 40)}": ${size.toFixed (1)} px`);
                    }

                    return found;
                });
                assert.deepEqual (small, []);

                // A finger hits every button and knob.
                const targets = await other.$$eval ('button, .dial', (all) => all.filter ((b) => b.getClientRects ().length > 0)
                    .map ((b) => ({ what: b.id || b.getAttribute ('aria-labelledby') || b.textContent,
                                    width: b.getBoundingClientRect ().width, height: b.getBoundingClientRect ().height })));
                assert.ok (targets.length > 10);

                for (const target of targets)
                    assert.ok (target.width >= 40 && target.height >= 40,
                               `${target.what} is ${target.width.toFixed (1)} x ${target.height.toFixed (1)} px`);

                // The sound menu opens on the screen with entries a finger can choose.
                await other.tap ('#sound-name');
                const entries = await other.$$eval ('#sound-menu:not([hidden]) li', (all) => all.map ((li) =>
                    li.getBoundingClientRect ().toJSON ()));
                assert.ok (entries.length > 1);
                assert.ok (entries.every ((e) => e.height >= 40 && e.left >= 0 && e.right <= phone.width),
                           JSON.stringify (entries[0]));
                await other.screenshot ({ path: join (shots, `8-phone-${phone.name}-menu.png`) });
                await other.tap ('#sound-menu li:nth-child(2)');
                assert.equal (await other.$eval ('#sound-menu', (menu) => menu.hidden), true);
                assert.equal (await other.evaluate (() => window.schluerforgel.instrument.program), 1);
                await other.tap ('#previous-sound');
                assert.equal (await other.evaluate (() => window.schluerforgel.instrument.program), 0);

                // A touch screen has no computer keys and no files to drag: no word of them.
                const words = await other.evaluate (() => document.body.innerText);
                assert.ok (! /Computertasten|ziehen/.test (words), words);

                // The octave buttons move every key in view by an octave, and back.
                await other.tap ('#octave-up');
                const higher = await whites ();
                assert.deepEqual (higher.map ((k) => k.key), shown.map ((k) => k.key + 12));
                assert.ok (higher.every ((k, i) => Math.abs (k.left - shown[i].left) < 0.5), 'the keys moved on the screen');
                assert.match (await other.$eval ('#octave-range', (r) => r.textContent), /^C4 – /);

                // A finger on E4, in view only an octave up, burps at its pitch (the steady sound
                // of the pitch tests, set on this page's instrument).
                await other.evaluate (() =>
                {
                    const { instrument } = window.schluerforgel;
                    const to = (id, end) => instrument.setValue (instrument.parameter (id).index, instrument.parameter (id)[end]);
                    to ('roughness', 'min');
                    to ('cellar', 'min');
                    to ('length', 'max');
                });
                const hz = await heldPitch (async () =>
                {
                    const box = await (await other.$('[data-key="64"]')).boundingBox ();
                    await other.touchscreen.touchStart (box.x + box.width / 2, box.y + box.height * 0.85);
                    await sleep (600);
                    await other.screenshot ({ path: join (shots, `8-phone-${phone.name}-playing.png`) });
                    await sleep (1000);
                    await other.touchscreen.touchEnd ();
                }, other);
                assert.ok (hz !== null, 'no burp with a clear pitch in the recording');
                const cents = centsBetween (hz, noteToHz (64));
                assert.ok (Math.abs (cents) <= 2, `${hz.toFixed (3)} Hz is ${cents.toFixed (2)} cents off`);

                await other.tap ('#octave-down');
                assert.deepEqual ((await whites ()).map ((k) => k.key), shown.map ((k) => k.key));
            }
            finally
            {
                await other.close ();
            }
        });
    }

    test ('nothing went wrong in the console', () =>
    {
        assert.deepEqual (consoleProblems, []);
    });
});
