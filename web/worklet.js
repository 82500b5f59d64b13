// The instrument in the browser's audio thread. It gets the module the page compiled, makes its
// own instance and renders each block of the audio graph with it. Everything the page sends (keys,
// knobs, a new tuning) arrives between two blocks, on this thread, and counts from the next block
// on. A list of events with their frames, given when the processor is made, plays at exactly those
// frames: that is how a whole passage renders offline, as fast as the machine can. A MIDI
// keyboard's messages come with the audio clock's time they were played at and sound at that
// frame, so a quick run keeps its rhythm however the messages bunch up on their way here.

/** Timed channel messages waiting for their block; more at once than this play at once. */
const waitingCapacity = 256;

import { instantiateEngine, queueMidi, writeText } from './engine.js';

class InstrumentWorklet extends AudioWorkletProcessor
{
    constructor (options)
    {
        super ();
        const settings = options.processorOptions;

        this.engine = instantiateEngine (settings.wasmModule);
        this.engine.sf_init (sampleRate);
        this.heap = new Float32Array (this.engine.memory.buffer);

        if (settings.tuning)
            this.loadTuning (settings.tuning);

        (settings.parameters ?? []).forEach ((value, index) => this.engine.sf_set_parameter (index, value));

        this.schedule = settings.schedule ?? [];
        this.nextEvent = 0;
        this.recording = null;

        // The waiting messages in the order they play: their frames and their three bytes.
        this.waitingFrames = new Float64Array (waitingCapacity);
        this.waitingBytes = new Uint8Array (3 * waitingCapacity);
        this.waitingCount = 0;

        this.port.onmessage = (event) => this.take (event.data);
    }

    take (message)
    {
        switch (message.type)
        {
            case 'midi':
                if (message.time === undefined || message.data[0] === 0xf0 || ! this.wait (message.time, message.data))
                    queueMidi (this.engine, 0, message.data);
                break;
            case 'parameter':
                this.engine.sf_set_parameter (message.index, message.value);
                break;
            case 'parameters':
                message.values.forEach ((value, index) => this.engine.sf_set_parameter (index, value));
                break;
            case 'tuning':
                this.port.postMessage ({ type: 'tuning', id: message.id, ok: this.loadTuning (message) });
                break;
            case 'record':
                this.recording = { left: new Float32Array (message.frames), right: new Float32Array (message.frames),
                                   filled: 0, id: message.id };
                break;
            case 'state':
                this.port.postMessage ({ type: 'state', id: message.id, ...this.state () });
                break;
        }
    }

    loadTuning (tuning)
    {
        const bytes = tuning.bytes;
        return writeText (this.engine, bytes) && this.engine.sf_load_tuning (tuning.scaleBytes, tuning.mappingBytes) === 1;
    }

    /** What the instrument in this thread holds now: every parameter's value, the voices that
        sound and the frequency of every key. */
    state ()
    {
        const count = this.engine.sf_parameter_count ();
        const values = [];
        const keyFrequencies = [];

        for (let index = 0; index < count; ++index)
            values.push (this.engine.sf_get_parameter (index));

        for (let key = 0; key < 128; ++key)
            keyFrequencies.push (this.engine.sf_key_frequency (key));

        return { values, keyFrequencies, activeVoices: this.engine.sf_active_voices (), sampleRate };
    }

    /** Keeps a channel message to play at `time` (seconds on the audio clock), after those
        waiting for the same frame or an earlier one; false when too many wait already. A time
        more than a second ahead is taken as a second ahead. */
    wait (time, data)
    {
        if (this.waitingCount === waitingCapacity)
            return false;

        const frame = Math.min (Math.round (time * sampleRate), currentFrame + sampleRate);
        let index = this.waitingCount++;

        for (; index > 0 && this.waitingFrames[index - 1] > frame; --index)
        {
            this.waitingFrames[index] = this.waitingFrames[index - 1];
            this.waitingBytes.copyWithin (3 * index, 3 * (index - 1), 3 * index);
        }

        this.waitingFrames[index] = frame;
        this.waitingBytes[3 * index] = data[0];
        this.waitingBytes[3 * index + 1] = data[1] ?? 0;
        this.waitingBytes[3 * index + 2] = data[2] ?? 0;
        return true;
    }

    /** The waiting messages that fall into the block starting at `first`, `frames` long, each on
        its frame; those whose time has passed on the block's first. */
    playWaiting (first, frames)
    {
        let played = 0;

        for (; played < this.waitingCount && this.waitingFrames[played] < first + frames; ++played)
            this.engine.sf_midi (Math.max (0, this.waitingFrames[played] - first), this.waitingBytes[3 * played],
                                 this.waitingBytes[3 * played + 1], this.waitingBytes[3 * played + 2]);

        if (played === 0)
            return;

        this.waitingCount -= played;
        this.waitingFrames.copyWithin (0, played, played + this.waitingCount);
        this.waitingBytes.copyWithin (0, 3 * played, 3 * (played + this.waitingCount));
    }

    /** The scheduled events that fall into the block starting at `first`, `frames` long. */
    playSchedule (first, frames)
    {
        while (this.nextEvent < this.schedule.length && this.schedule[this.nextEvent].frame < first + frames)
        {
            const event = this.schedule[this.nextEvent++];
            const offset = Math.max (0, event.frame - first);

            if (event.midi)
                queueMidi (this.engine, offset, event.midi);
            else if (event.parameter)
                this.engine.sf_set_parameter (event.parameter[0], event.parameter[1]);
            else if (event.report)
                this.port.postMessage ({ type: 'report', frame: event.frame, ...this.state () });
        }
    }

    process (inputs, outputs)
    {
        const channels = outputs[0];
        const frames = channels[0].length;

        this.playSchedule (currentFrame, frames);
        this.playWaiting (currentFrame, frames);

        const start = this.engine.sf_render (frames) >> 2;

        // Memory that grew has a new buffer; the view follows it.
        if (this.heap.buffer !== this.engine.memory.buffer)
            this.heap = new Float32Array (this.engine.memory.buffer);

        const left = this.heap.subarray (start, start + frames);
        const right = this.heap.subarray (start + frames, start + 2 * frames);
        channels[0].set (left);

        if (channels.length > 1)
            channels[1].set (right);

        if (this.recording)
            this.record (left, right);

        return true;
    }

    record (left, right)
    {
        const recording = this.recording;
        const count = Math.min (left.length, recording.left.length - recording.filled);
        recording.left.set (left.subarray (0, count), recording.filled);
        recording.right.set (right.subarray (0, count), recording.filled);
        recording.filled += count;

        if (recording.filled === recording.left.length)
        {
            this.port.postMessage ({ type: 'recording', id: recording.id, left: recording.left, right: recording.right,
                                     sampleRate },
                                   [ recording.left.buffer, recording.right.buffer ]);
            this.recording = null;
        }
    }
}

registerProcessor ('schluerforgel', InstrumentWorklet);
