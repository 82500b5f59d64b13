// The page: loads the engine's module, builds the window from the instrument's own table and wires
// every control, the keyboard, MIDI and dropped tuning files to the instrument on this thread and
// to the one that plays in the audio thread.

import { Audio, missingFeatures, renderOffline } from './audio.js';
import { Counter } from './counter.js';
import { Instrument } from './instrument.js';
import { highestKey, Keyboard, lowestKey, noteName } from './keyboard.js';
import { Knob } from './knobs.js';
import { connectMidi } from './midi.js';

const $ = (id) => document.getElementById (id);
const wasmUrl = new URL ('schluerforgel.wasm', import.meta.url);
const workletUrl = new URL ('worklet.js', import.meta.url);

// A phone, held either way: a small screen played with fingers. It gets a layout of its own, with
// keys and controls a finger can hit, instead of the window shrunk to a fraction; tablets and
// desktops show the window.
const phoneQuery = window.matchMedia ('(pointer: coarse) and (max-width: 599px), (pointer: coarse) and (max-height: 499px)');
const isPhone = () => phoneQuery.matches;

function fitToWindow ()
{
    document.documentElement.classList.toggle ('phone', isPhone ());

    if (isPhone ())
    {
        document.documentElement.style.setProperty ('--scale', '1');
        return;
    }

    const scale = Math.max (0.3, Math.min (2, window.innerWidth / 980, (window.innerHeight - 40) / 680));
    document.documentElement.style.setProperty ('--scale', scale.toFixed (4));
}

/** Instead of the window: why the instrument cannot start in this browser, and what to do. */
function showProblem (heading, ...paragraphs)
{
    const box = $('unsupported');
    const title = document.createElement ('h1');
    title.textContent = heading;
    box.replaceChildren (title, ...paragraphs.map ((text) =>
    {
        const paragraph = document.createElement ('p');
        paragraph.textContent = text;
        return paragraph;
    }));
    $('loading').hidden = true;
    box.hidden = false;
}

function showUnsupported (missing)
{
    // Over http from a name other than localhost (another machine's address in the home network,
    // say), a browser keeps AudioWorklet to itself: the page is not a secure one.
    if (! window.isSecureContext && missing.includes ('AudioWorklet'))
    {
        const here = `http://localhost${location.port ? `:${location.port}` : ''}/`;
        showProblem ('Die Schlürforgel kann von dieser Adresse aus nicht spielen',
                     `Browser spielen Klänge mit AudioWorklet nur auf sicheren Seiten: über https oder von localhost. `
                         + `Diese Seite kommt über http von „${location.hostname}“.`,
                     `Öffnen Sie sie über https, oder auf dem Rechner, der sie ausliefert, unter ${here} `
                         + '(scripts/web.sh startet dort einen Server und nennt die Adresse).');
        return;
    }

    showProblem ('Die Schlürforgel kann in diesem Browser nicht spielen', `Ihm fehlt ${missing.join (' und ')}.`,
                 'Ein aktueller Firefox, Chrome, Edge oder Safari kann es.');
}

function showMessage (text, isError = false)
{
    const line = $('message');
    line.textContent = text;
    line.title = text;
    line.classList.toggle ('error', isError);
}

/** A menu entry's keys: Enter or space chooses it, the arrows step to its neighbours, Escape
    closes the menu. */
function stepWithKeys (item, menu)
{
    item.addEventListener ('keydown', (event) =>
    {
        if (event.key === 'Enter' || event.key === ' ')
            item.click ();
        else if (event.key === 'ArrowDown')
            item.nextElementSibling?.focus ();
        else if (event.key === 'ArrowUp')
            item.previousElementSibling?.focus ();
        else if (event.key === 'Escape')
            menu.hidden = true;
        else
            return;

        event.preventDefault ();
        event.stopPropagation ();
    });
}

/** A popup list under a button; `items` are [text, chosen?, action]. */
function openMenu (menu, items, firstFactory = -1)
{
    menu.replaceChildren ();

    items.forEach (([ text, chosen, action ], index) =>
    {
        const item = document.createElement ('li');
        item.textContent = text;
        item.tabIndex = -1;
        item.setAttribute ('role', menu.getAttribute ('role') === 'listbox' ? 'option' : 'menuitem');
        item.setAttribute ('aria-selected', chosen ? 'true' : 'false');
        item.classList.toggle ('first-factory', index === firstFactory);
        item.addEventListener ('click', () =>
        {
            menu.hidden = true;
            action ();
        });
        stepWithKeys (item, menu);
        menu.appendChild (item);
    });

    menu.hidden = false;
    (menu.querySelector ('[aria-selected="true"]') ?? menu.firstElementChild)?.focus ();
}

function closeMenusOutside (event)
{
    for (const menu of document.querySelectorAll ('.menu'))
        if (! menu.hidden && ! menu.contains (event.target) && ! event.target.closest ('[aria-haspopup]'))
            menu.hidden = true;
}

/** The engine's module, fetched and compiled once: the page's instrument and the worklet's
    each make an instance of it. */
async function loadEngine ()
{
    const name = wasmUrl.pathname.split ('/').pop ();
    const response = await fetch (wasmUrl);

    if (! response.ok)
        throw new Error (`Der Klang „${name}“ fehlt auf dem Server (${response.status} ${response.statusText}).`);

    try
    {
        return await WebAssembly.compile (await response.arrayBuffer ());
    }
    catch (error)
    {
        throw new Error (`Der Browser kann den Klang „${name}“ nicht übersetzen (${error.message}).`);
    }
}

/** The choices: SPIEL and TYP, a bar of buttons each. Returns, by parameter index, what shows
    each bar's choice. */
function buildChoiceBars (instrument)
{
    const choiceBars = [];

    for (const id of [ 'mode', 'type' ])
    {
        const parameter = instrument.parameter (id);
        $(`${id}-caption`).textContent = parameter.caption;
        const bar = $(id);
        bar.setAttribute ('aria-label', parameter.name);

        const buttons = parameter.choices.map ((name, choice) =>
        {
            const button = document.createElement ('button');
            button.textContent = name;
            button.title = parameter.choiceTooltips[choice];
            button.setAttribute ('role', 'radio');
            button.addEventListener ('click', () => instrument.setValue (parameter.index, choice));
            bar.appendChild (button);
            return button;
        });

        // A choice with a hint (the play modes) says under the bars what it does, as the window
        // does, whenever it is made; a message shown meanwhile stays until then.
        let hinted = -1;

        const show = () =>
        {
            const chosen = Math.round (instrument.value (parameter.index));
            buttons.forEach ((button, choice) => button.setAttribute ('aria-checked', String (choice === chosen)));

            if (parameter.choiceHints[chosen] && chosen !== hinted)
                showMessage (`${parameter.choices[chosen]}: ${parameter.choiceHints[chosen]}`);
            hinted = chosen;
        };

        show ();
        choiceBars[parameter.index] = show;
    }

    return choiceBars;
}

/** The ten knobs, in the table's order, by parameter index. */
function buildKnobs (instrument)
{
    const knobs = [];
    let column = 0;

    for (const parameter of instrument.parameters)
        if (parameter.choices.length === 0)
            knobs[parameter.index] = new Knob ($('knobs'), parameter, column++, instrument,
                                               (value) => instrument.setValue (parameter.index, value));

    return knobs;
}

/** The sound: its name (with " *" once a knob was turned), the arrows and the menu. Returns what
    shows the name. */
function wireSoundSelector (instrument)
{
    const showSound = () =>
    {
        const name = instrument.programs[instrument.program] + (instrument.changed ? ' *' : '');
        $('sound-name').textContent = name;
        $('sound-name').title = `Klang: ${name}`;
    };

    const step = (by) =>
    {
        const count = instrument.programs.length;
        instrument.chooseProgram ((instrument.program + by + count) % count);
    };

    // The arrow keys step through the sounds while the selector has the focus, as in the window.
    $('sound').addEventListener ('keydown', (event) =>
    {
        const by = { ArrowLeft: -1, ArrowRight: 1 }[event.key];

        if (by)
        {
            event.preventDefault ();
            step (by);
        }
    });
    $('previous-sound').addEventListener ('click', () => step (-1));
    $('next-sound').addEventListener ('click', () => step (1));
    $('sound-name').addEventListener ('click', () =>
    {
        const menu = $('sound-menu');

        if (! menu.hidden)
        {
            menu.hidden = true;
            return;
        }

        openMenu (menu, instrument.programs.map ((name, program) =>
            [ name, program === instrument.program, () => instrument.chooseProgram (program) ]), 1);
    });

    return showSound;
}

/** Retunes the instrument with Scala files, each { file, kind } with kind 'scale' or 'mapping'; a
    file it cannot read is refused with the reason, naming the file, and changes nothing. */
async function loadTuningFiles (instrument, files)
{
    const chosen = {};
    const names = { scale: [], mapping: [] };

    for (const { file, kind } of files)
    {
        chosen[kind] = new Uint8Array (await file.arrayBuffer ());
        names[kind].push (`„${file.name}“`);
    }

    if (files.length === 0)
        return;

    const result = instrument.loadTuning (chosen);

    if (! result.ok)
    {
        const named = result.about && names[result.about].length > 0 ? names[result.about]
                                                                       : [ ...names.scale, ...names.mapping ];
        showMessage (`${named.join (', ')} nicht geladen: ${result.message}`, true);
        return;
    }

    showMessage (`Stimmung: ${instrument.tuningName}`);
}

/** A dropped file is a mapping by its name's ending (.kbm), anything else a scale. */
const kindByName = (file) => ({ file, kind: /\.kbm$/i.test (file.name) ? 'mapping' : 'scale' });

/** The tuning button's menu: a scale, a mapping, or equal temperament. */
function wireTuningMenu (instrument)
{
    $('tuning').addEventListener ('click', () =>
    {
        const menu = $('tuning-menu');
        menu.hidden = ! menu.hidden;

        if (! menu.hidden)
            menu.firstElementChild.focus ();
    });

    for (const item of $('tuning-menu').children)
    {
        item.tabIndex = -1;
        item.addEventListener ('click', () =>
        {
            $('tuning-menu').hidden = true;

            if (item.dataset.load === 'equal')
            {
                instrument.loadTuning ({ scale: null, mapping: null });
                showMessage (`Stimmung: ${instrument.tuningName}`);
            }
            else
            {
                $(`${item.dataset.load}-file`).click ();
            }
        });
        stepWithKeys (item, $('tuning-menu'));
    }

    for (const input of [ $('scale-file'), $('mapping-file') ])
    {
        input.addEventListener ('change', async () =>
        {
            const file = input.files[0];

            // The menu entry decides what the file is, not the name's ending.
            if (file)
                await loadTuningFiles (instrument, [ { file, kind: input.id === 'mapping-file' ? 'mapping' : 'scale' } ]);

            input.value = '';
        });
    }
}

/** Tuning files dropped anywhere on the page, with a notice while they are dragged over it. */
function acceptDroppedTunings (instrument)
{
    const dropNotice = $('drop');
    let dragDepth = 0;
    window.addEventListener ('dragenter', (event) =>
    {
        if (event.dataTransfer?.types.includes ('Files'))
        {
            ++dragDepth;
            dropNotice.hidden = false;
        }
    });
    window.addEventListener ('dragleave', () =>
    {
        dragDepth = Math.max (0, dragDepth - 1);
        dropNotice.hidden = dragDepth > 0 ? dropNotice.hidden : true;
    });
    window.addEventListener ('dragover', (event) => event.preventDefault ());
    window.addEventListener ('drop', (event) =>
    {
        event.preventDefault ();
        dragDepth = 0;
        dropNotice.hidden = true;
        loadTuningFiles (instrument, [ ...(event.dataTransfer?.files ?? []) ].map (kindByName));
    });
}

/** The tuning: its name on the button, files from the menu or dropped on the page. Returns what
    shows the name. */
function wireTuning (instrument)
{
    const showTuning = () =>
    {
        $('tuning').textContent = instrument.tuningName;
        $('tuning').title = `Stimmung: ${instrument.tuningName} – Skala oder Tastenbelegung laden`;
    };

    wireTuningMenu (instrument);
    acceptDroppedTunings (instrument);
    return showTuning;
}

/** The bar counter and the keyboard; keys held by any source show on both. Returns the counter
    and what takes a MIDI keyboard's messages. */
function wireKeys (instrument, audio)
{
    const counter = new Counter ($('counter'), instrument, () => ({
        burpWord: (key) => instrument.burpWord (key),
        frequency: (key) => instrument.keyFrequency (key),
    }));

    const screenHeld = new Set ();
    const midiHeld = new Map (); // key -> channels holding it
    let keyboard = null;

    const showKey = (key) =>
    {
        const down = screenHeld.has (key) || (midiHeld.get (key)?.size ?? 0) > 0;
        keyboard.show (key, down);
        counter.note (key, down);
    };

    keyboard = new Keyboard ($('keyboard'), (key, velocity) =>
    {
        audio.midi (velocity > 0 ? 0x90 : 0x80, key, velocity);

        if (velocity > 0)
            screenHeld.add (key);
        else
            screenHeld.delete (key);

        showKey (key);
    });

    // On a phone the keys in view move by octaves.
    const showRange = () =>
    {
        const [ low, high ] = keyboard.range ();
        $('octave-range').textContent = `${noteName (low)} – ${noteName (high)}`;
        $('octave-down').disabled = low <= lowestKey;
        $('octave-up').disabled = high >= highestKey;
    };
    const followLayout = () =>
    {
        keyboard.setPhone (isPhone ());
        showRange ();
    };
    $('octave-down').addEventListener ('click', () => { keyboard.shiftOctaves (-1); showRange (); });
    $('octave-up').addEventListener ('click', () => { keyboard.shiftOctaves (1); showRange (); });
    window.addEventListener ('resize', followLayout);
    phoneQuery.addEventListener ('change', followLayout);
    followLayout ();

    const takeMidi = (status, data1, data2, bytes, playedAt) =>
    {
        audio.midi (status, data1, data2, bytes, playedAt);
        const kind = status & 0xf0;

        if (kind === 0x90 || kind === 0x80)
        {
            const channels = midiHeld.get (data1) ?? new Set ();

            if (kind === 0x90 && data2 > 0)
                channels.add (status & 0x0f);
            else
                channels.delete (status & 0x0f);

            midiHeld.set (data1, channels);
            showKey (data1);
        }
    };

    return { counter, takeMidi };
}

/** Every change reaches the audio thread once this thread's instrument took it, and shows. */
function followChanges (instrument, audio, { showValue, showSound, showTuning, counter })
{
    instrument.listen ((change) =>
    {
        if (change.kind === 'parameter')
        {
            audio.setParameter (change.index, change.value);
            showValue (change.index);
        }
        else if (change.kind === 'program')
        {
            audio.setParameters (change.values);
            instrument.parameters.forEach ((p) => showValue (p.index));
        }
        else if (change.kind === 'tuning')
        {
            audio.loadTuning (change.tuning).then ((ok) =>
            {
                if (! ok)
                    showMessage ('Die Stimmung kam nicht beim Klang an.', true);
            });
            showTuning ();
        }

        showSound ();
        counter.refresh ();
    });
}

/** MIDI keyboards when the musician asks for them with the MIDI button: the browser may ask the
    musician in turn, so nobody is asked who plays without one. */
function wireMidi (takeMidi)
{
    const button = $('midi');
    button.addEventListener ('click', async () =>
    {
        button.disabled = true;
        const connected = await connectMidi (takeMidi, (text) => { $('midi-status').textContent = text; });
        button.disabled = false;
        button.hidden = connected;
    });
}

/** The sound starts where the browser lets it: at once, or after the first click or key. */
async function startSound (instrument, audio)
{
    await audio.open ({ parameters: instrument.values (), tuning: instrument.currentTuning () });

    const start = $('start');
    const showStart = () =>
    {
        start.hidden = audio.running;
    };

    audio.context.addEventListener ('statechange', showStart);
    showStart ();

    const firstGesture = () => audio.resume ();

    window.addEventListener ('pointerdown', firstGesture, true);
    window.addEventListener ('keydown', firstGesture, true);
    $('start-button').addEventListener ('click', firstGesture);
}

async function boot ()
{
    fitToWindow ();
    window.addEventListener ('resize', fitToWindow);
    phoneQuery.addEventListener ('change', fitToWindow);

    const missing = missingFeatures ();

    if (missing)
    {
        showUnsupported (missing);
        return;
    }

    const module = await loadEngine ();
    const instrument = new Instrument (module);
    const audio = new Audio (module, workletUrl);

    const choiceBars = buildChoiceBars (instrument);
    const knobs = buildKnobs (instrument);
    const showValue = (index) =>
    {
        knobs[index]?.show ();
        choiceBars[index]?.();
    };

    const showSound = wireSoundSelector (instrument);
    const showTuning = wireTuning (instrument);
    const { counter, takeMidi } = wireKeys (instrument, audio);
    followChanges (instrument, audio, { showValue, showSound, showTuning, counter });

    document.addEventListener ('pointerdown', closeMenusOutside);
    showSound ();
    showTuning ();

    wireMidi (takeMidi);
    await startSound (instrument, audio);

    window.schluerforgel = {
        instrument,
        audio,
        renderOffline: (options) => renderOffline ({
            wasmModule: module,
            workletUrl,
            state: { parameters: instrument.values (), tuning: instrument.currentTuning () },
            ...options,
        }),
    };
    $('loading').hidden = true;
    document.documentElement.dataset.ready = 'true';
}

boot ().catch ((error) =>
{
    $('broken-reason').textContent = error.message;
    $('loading').hidden = true;
    $('broken').hidden = false;
    throw error;
});
