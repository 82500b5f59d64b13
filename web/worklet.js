// The instrument in the browser's audio thread. It gets the module the page compiled, makes its
// own instance and renders each block of the audio graph with it. Everything the page sends (keys,
// knobs, a new tuning) arrives between two blocks, on this thread, and counts from the next block
// on. A list of events with their frames, given when the processor is made, plays at exactly those
// frames: that is how a whole passage renders offline, as fast as the machine can. A MIDI
// keyboard's messages come with the audio clock's time they were played at and sound at that
// frame, so a quick run keeps its rhythm however the messages bunch up on their way here.

import { instantiateEngine, queueMidi, writeText } from './engine.js';

/** Timed channel messages waiting for their block; more at once than this play at once. */
const waitingCapacity = 256;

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
        this.parameterCount = this.engine.sf_parameter_count ();

        // A recording fills the arrays the page sent and gives them back, and so does a question
        // for the state: the page makes the memory, this thread only writes into it. The answer
        // and its transfer lists are made once here.
        this.recordLeft = null;
        this.recordRight = null;
        this.recordFilled = 0;
        this.recordId = 0;
        this.answer = { type: '', id: 0, into: null, left: null, right: null, sampleRate };
        this.oneBuffer = [ null ];
        this.twoBuffers = [ null, null ];

        // The waiting messages in the order they play: their frames and their three bytes.
        this.waitingFrames = new Float64Array (waitingCapacity);
        this.waitingBytes = new Uint8Array (3 * waitingCapacity);
        this.waitingCount = 0;

        this.port.onmessage = (event) => this.take (event.data);
        this.port.postMessage ({ type: 'ready', stateLength: 3 + this.parameterCount + 128 });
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
                for (let index = 0; index < message.values.length; ++index)
                    this.engine.sf_set_parameter (index, message.values[index]);
                break;
            case 'tuning':
                this.port.postMessage ({ type: 'tuning', id: message.id, ok: this.loadTuning (message) });
                break;
            case 'record':
                this.startRecording (message);
                break;
            case 'state':
                this.writeState (message.into);
                this.answer.type = 'state';
                this.answer.id = message.id;
                this.answer.into = message.into;
                this.oneBuffer[0] = message.into.buffer;
                this.port.postMessage (this.answer, this.oneBuffer);
                this.answer.into = null;
                break;
        }
    }

    loadTuning (tuning)
    {
        const bytes = tuning.bytes;
        return writeText (this.engine, bytes) && this.engine.sf_load_tuning (tuning.scaleBytes, tuning.mappingBytes) === 1;
    }

    /** What the instrument in this thread holds now, into `into` (stateLength numbers, laid out
        as audio.js reads them): how many parameters there are, the voices that sound, the sample
        rate, every parameter's value and the frequency of every key. */
    writeState (into)
    {
        const count = this.parameterCount;
        into[0] = count;
        into[1] = this.engine.sf_active_voices ();
        into[2] = sampleRate;

        for (let index = 0; index < count; ++index)
            into[3 + index] = this.engine.sf_get_parameter (index);

        for (let key = 0; key < 128; ++key)
            into[3 + count + key] = this.engine.sf_key_frequency (key);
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

            for (let byte = 0; byte < 3; ++byte)
                this.waitingBytes[3 * index + byte] = this.waitingBytes[3 * (index - 1) + byte];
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
            this.engine.sf_midi (Math.max (0, this.waitingFrames[played] - first) | 0, this.waitingBytes[3 * played],
                                 this.waitingBytes[3 * played + 1], this.waitingBytes[3 * played + 2]);

        if (played === 0)
            return;

        this.waitingCount -= played;

        for (let index = 0; index < this.waitingCount; ++index)
        {
            this.waitingFrames[index] = this.waitingFrames[played + index];

            for (let byte = 0; byte < 3; ++byte)
                this.waitingBytes[3 * index + byte] = this.waitingBytes[3 * (played + index) + byte];
        }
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
            {
                const into = new Float64Array (3 + this.parameterCount + 128);
                this.writeState (into);
                this.port.postMessage ({ type: 'report', frame: event.frame, into }, [ into.buffer ]);
            }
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

        // Copied sample by sample: a view on the engine's memory would be a new object each block.
        const heap = this.heap;
        const left = channels[0];
        const right = channels.length > 1 ? channels[1] : null;

        for (let i = 0; i < frames; ++i)
            left[i] = heap[start + i];

        if (right)
            for (let i = 0; i < frames; ++i)
                right[i] = heap[start + frames + i];

        if (this.recordLeft)
            this.record (start, frames);

        return true;
    }

    /** Fills the page's two arrays with what plays from the next block on. */
    startRecording (message)
    {
        this.recordLeft = message.left;
        this.recordRight = message.right;
        this.recordFilled = 0;
        this.recordId = message.id;
    }

    /** Adds the block the engine rendered at `start` in its memory to the recording. */
    record (start, frames)
    {
        const heap = this.heap;
        const filled = this.recordFilled;
        const count = Math.min (frames, this.recordLeft.length - filled);

        for (let i = 0; i < count; ++i)
        {
            this.recordLeft[filled + i] = heap[start + i];
            this.recordRight[filled + i] = heap[start + frames + i];
        }

        this.recordFilled += count;

        if (this.recordFilled === this.recordLeft.length)
        {
            this.answer.type = 'recording';
            this.answer.id = this.recordId;
            this.answer.left = this.recordLeft;
            this.answer.right = this.recordRight;
            this.twoBuffers[0] = this.recordLeft.buffer;
            this.twoBuffers[1] = this.recordRight.buffer;
            this.port.postMessage (this.answer, this.twoBuffers);
            this.answer.left = this.answer.right = null;
            this.recordLeft = this.recordRight = null;
        }
    }
}

registerProcessor ('schluerforgel', InstrumentWorklet);
