// The instrument as the page sees it: an instance of the engine's module on the page's own thread.
// Its parameter table, sounds, value texts and tuning are the page's one source of truth: the page
// keeps no table of its own. Every change goes to this instance first and, once it took it, to the
// instance that plays in the audio thread.

import { instantiateEngine, writeText } from './engine.js';

const decoder = new TextDecoder ();
const lineEnd = new Uint8Array ([ 0x0a ]);

export class Instrument
{
    constructor (module)
    {
        this.engine = instantiateEngine (module);
        this.engine.sf_init (48000);
        this.listeners = new Set ();

        const e = this.engine;
        this.parameters = [];

        for (let index = 0; index < e.sf_parameter_count (); ++index)
        {
            const choices = [];
            const choiceTooltips = [];
            const choiceHints = [];

            for (let choice = 0; choice < e.sf_parameter_choice_count (index); ++choice)
            {
                choices.push (this.text (e.sf_parameter_choice (index, choice)));
                choiceTooltips.push (this.text (e.sf_parameter_choice_tooltip (index, choice)));
                choiceHints.push (this.text (e.sf_parameter_choice_hint (index, choice)));
            }

            this.parameters.push ({
                index,
                id: this.text (e.sf_parameter_id (index)),
                name: this.text (e.sf_parameter_name (index)),
                caption: this.text (e.sf_parameter_caption (index)),
                tooltip: this.text (e.sf_parameter_tooltip (index)),
                min: e.sf_parameter_min (index),
                max: e.sf_parameter_max (index),
                interval: e.sf_parameter_interval (index),
                skewCentre: e.sf_parameter_skew_centre (index),
                defaultValue: e.sf_parameter_default (index),
                choices,
                choiceTooltips,
                choiceHints,
            });
        }

        // The bar counter's drinks: name, outline, size, liquid colour and the octave each shows.
        this.drinks = [];

        for (let group = 0; group < e.sf_drink_count (); ++group)
            this.drinks.push ({
                name: this.text (e.sf_drink_name (group)),
                shape: this.text (e.sf_drink_shape (group)),
                width: e.sf_drink_width (group),
                height: e.sf_drink_height (group),
                colour: `#${((e.sf_drink_colour (group) >>> 0) & 0xffffff).toString (16).padStart (6, '0')}`,
                firstNote: e.sf_drink_first_note (group),
                lastNote: e.sf_drink_last_note (group),
            });

        this.burpingLevel = e.sf_drink_burping_level ();

        this.programs = [];

        for (let program = 0; program < e.sf_program_count (); ++program)
            this.programs.push (this.text (e.sf_program_name (program)));

        this.program = 0;
        this.changed = false;
        this.scale = null;   // the bytes of the scale and mapping in use, to combine a new one with
        this.mapping = null;
    }

    /** A NUL-terminated UTF-8 text in the module's memory. */
    text (pointer)
    {
        if (pointer === 0)
            return '';

        const bytes = new Uint8Array (this.engine.memory.buffer);
        let end = pointer;

        while (bytes[end] !== 0)
            ++end;

        return decoder.decode (bytes.subarray (pointer, end));
    }

    parameter (id)
    {
        return this.parameters.find ((p) => p.id === id);
    }

    value (index)
    {
        return this.engine.sf_get_parameter (index);
    }

    values ()
    {
        return this.parameters.map ((p) => this.value (p.index));
    }

    /** The word a drink burps at a note with the sound in use. */
    burpWord (note)
    {
        const e = this.engine;
        return this.text (e.sf_burp_word (this.value (this.parameter ('type').index), note,
                                          this.value (this.parameter ('vowel').index)));
    }

    valueText (index, value = this.value (index))
    {
        return this.text (this.engine.sf_parameter_text (index, value));
    }

    /** Listeners hear { kind: 'parameter' | 'program' | 'tuning', ... } after each change. */
    listen (listener)
    {
        this.listeners.add (listener);
    }

    tell (change)
    {
        for (const listener of this.listeners)
            listener (change);
    }

    /** A knob turned or a button pressed by the musician: the sound counts as changed. */
    setValue (index, value)
    {
        const before = this.value (index);
        this.engine.sf_set_parameter (index, value);
        const now = this.value (index);

        if (now !== before)
        {
            this.changed = true;
            this.tell ({ kind: 'parameter', index, value: now });
        }
    }

    chooseProgram (program)
    {
        for (const p of this.parameters)
            this.engine.sf_set_parameter (p.index, this.engine.sf_program_value (program, p.index));

        this.program = program;
        this.changed = false;
        this.tell ({ kind: 'program', program, values: this.values () });
    }

    programValues (program)
    {
        return this.parameters.map ((p) => this.engine.sf_program_value (program, p.index));
    }

    get tuningName ()
    {
        return this.text (this.engine.sf_tuning_name ());
    }

    keyFrequency (key)
    {
        return this.engine.sf_key_frequency (key);
    }

    /** Loads a scale, a keyboard mapping or both (bytes as the file holds them; a missing one is
        the one in use, null none). On success every listener hears the bytes to pass on; on
        failure nothing changes and the German reason comes back, with the text it is about:
        'scale', 'mapping', or null when the two make no tuning together. */
    loadTuning ({ scale = this.scale, mapping = this.mapping })
    {
        // A file of no bytes is still a file, and the instrument refuses it as empty; no bytes
        // would tell it that there is no scale (or mapping) at all. Its reader takes a lone line
        // end for the empty text it is.
        const asGiven = (bytes) => (bytes && bytes.length === 0 ? lineEnd : bytes);
        scale = asGiven (scale);
        mapping = asGiven (mapping);

        const scaleBytes = scale ? scale.length : 0;
        const mappingBytes = mapping ? mapping.length : 0;
        const bytes = new Uint8Array (scaleBytes + mappingBytes);

        if (scale)
            bytes.set (scale, 0);

        if (mapping)
            bytes.set (mapping, scaleBytes);

        if (! writeText (this.engine, bytes))
            return { ok: false, message: 'Die Datei ist zu groß (höchstens 1 MiB).', about: null };

        if (this.engine.sf_load_tuning (scaleBytes, mappingBytes) !== 1)
        {
            // The instrument's reason begins with the text at fault.
            const message = this.text (this.engine.sf_tuning_message ());
            const about = message.startsWith ('Skala:') ? 'scale' : message.startsWith ('Tastenbelegung:') ? 'mapping' : null;
            return { ok: false, message, about };
        }

        this.scale = scale;
        this.mapping = mapping;
        const tuning = { bytes, scaleBytes, mappingBytes };
        this.tell ({ kind: 'tuning', tuning });
        return { ok: true, tuning };
    }

    /** The tuning as the audio thread needs it after a restart: the bytes last loaded, or none. */
    currentTuning ()
    {
        if (! this.scale && ! this.mapping)
            return null;

        const scaleBytes = this.scale ? this.scale.length : 0;
        const mappingBytes = this.mapping ? this.mapping.length : 0;
        const bytes = new Uint8Array (scaleBytes + mappingBytes);

        if (this.scale)
            bytes.set (this.scale, 0);

        if (this.mapping)
            bytes.set (this.mapping, scaleBytes);

        return { bytes, scaleBytes, mappingBytes };
    }
}
