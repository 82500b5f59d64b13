// The sound: an AudioContext with the instrument's worklet in it, and offline renders through the
// same worklet. The worklet gets the module the page compiled and only makes an instance of it: no
// compiling on the audio thread.

// The smallest module that uses a SIMD instruction (i8x16.splat, i8x16.popcnt): a browser that
// accepts it can compile the engine.
const simdProbe = new Uint8Array ([ 0, 97, 115, 109, 1, 0, 0, 0, 1, 5, 1, 96, 0, 1, 123, 3, 2, 1, 0, 10, 10, 1, 8, 0, 65, 0,
                                    253, 15, 253, 98, 11 ]);

/** What the browser lacks to play the instrument, in German, or null when it has everything.
    AudioWorklet counts as there only where a context has one to add the worklet to: browsers keep
    it from pages that are not secure (http from another name than localhost) even where they
    know AudioWorkletNode. */
export function missingFeatures ()
{
    const missing = [];

    if (typeof WebAssembly !== 'object' || typeof WebAssembly.Module !== 'function')
        missing.push ('WebAssembly');
    else if (! WebAssembly.validate (simdProbe))
        missing.push ('WebAssembly SIMD');

    const Context = globalThis.AudioContext ?? globalThis.webkitAudioContext;

    if (typeof Context !== 'function' || typeof globalThis.AudioWorkletNode !== 'function'
        || ! ('audioWorklet' in Context.prototype))
        missing.push ('AudioWorklet');

    return missing.length === 0 ? null : missing;
}

let nextId = 1;

/** The instrument's state as the worklet writes it into an array (worklet.js, writeState). */
function readState (from)
{
    const count = from[0];
    return {
        activeVoices: from[1],
        sampleRate: from[2],
        values: Array.from (from.subarray (3, 3 + count)),
        keyFrequencies: Array.from (from.subarray (3 + count, 3 + count + 128)),
    };
}

/** Talks to one worklet node: messages out, answers back by id. */
class WorkletLine
{
    constructor (node)
    {
        this.node = node;
        this.waiting = new Map ();
        this.reports = [];
        this.ready = new Promise ((resolve) => { this.isReady = resolve; });
        node.port.onmessage = (event) =>
        {
            const message = event.data;

            if (message.type === 'ready')
                this.isReady (message);

            if (message.type === 'report')
                this.reports.push ({ frame: message.frame, ...readState (message.into) });

            const resolve = this.waiting.get (message.id);

            if (resolve)
            {
                this.waiting.delete (message.id);
                resolve (message);
            }
        };
    }

    send (message, transfer)
    {
        this.node.port.postMessage (message, transfer);
    }

    ask (message, transfer = [])
    {
        const id = nextId++;
        return new Promise ((resolve) =>
        {
            this.waiting.set (id, resolve);
            this.send ({ ...message, id }, transfer);
        });
    }
}

function makeNode (context, wasmModule, options)
{
    return new AudioWorkletNode (context, 'schluerforgel', {
        numberOfInputs: 0,
        numberOfOutputs: 1,
        outputChannelCount: [ 2 ],
        processorOptions: { wasmModule, ...options },
    });
}

export class Audio
{
    constructor (wasmModule, workletUrl)
    {
        this.wasmModule = wasmModule;
        this.workletUrl = workletUrl;
        this.context = null;
        this.line = null;
        this.pending = [];
    }

    /** Makes the context and the worklet with the instrument's state as it is now. The context
        may wait for a click (the browser's autoplay rule): `running` says whether it plays. */
    async open (state)
    {
        const Context = globalThis.AudioContext ?? globalThis.webkitAudioContext;
        this.context = new Context ({ latencyHint: 'interactive' });

        try
        {
            await this.context.audioWorklet.addModule (this.workletUrl);
        }
        catch (error)
        {
            throw new Error (`Das AudioWorklet „${this.workletUrl.pathname.split ('/').pop ()}“ ließ sich nicht laden (${error.message}).`);
        }

        const node = makeNode (this.context, this.wasmModule, state);
        node.connect (this.context.destination);
        this.line = new WorkletLine (node);

        for (const [ message, transfer ] of this.pending)
            this.line.send (message, transfer);

        this.pending = [];
    }

    get running ()
    {
        return this.context !== null && this.context.state === 'running';
    }

    /** Within a click or a key press: lets the context play. */
    resume ()
    {
        return this.context ? this.context.resume () : Promise.resolve ();
    }

    send (message, transfer = [])
    {
        if (this.line)
            this.line.send (message, transfer);
        else
            this.pending.push ([ message, transfer ]);
    }

    /** A channel message, or a system-exclusive one whole in `bytes`. `playedAt`, a time on the
        page's clock (performance.now (), as a MIDI input stamps its messages), lets a channel
        message sound on its own frame: it goes to the audio clock and one callback later, the
        time the audio thread may take to hear of it, so messages that come bunched keep their
        distances. Without it, the message plays at the start of the next block. */
    midi (status, data1, data2, bytes, playedAt)
    {
        const message = { type: 'midi', data: bytes ?? [ status, data1, data2 ] };

        if (playedAt !== undefined && this.context)
            message.time = this.context.currentTime + (playedAt - performance.now ()) / 1000
                         + (this.context.baseLatency || 0);

        this.send (message);
    }

    setParameter (index, value)
    {
        this.send ({ type: 'parameter', index, value });
    }

    setParameters (values)
    {
        this.send ({ type: 'parameters', values });
    }

    /** Whether the instrument in the audio thread took the tuning (before the worklet exists, it
        takes it once it does). */
    async loadTuning (tuning)
    {
        if (! this.line)
        {
            this.send ({ type: 'tuning', ...tuning });
            return true;
        }

        const answer = await this.line.ask ({ type: 'tuning', ...tuning });
        return answer.ok;
    }

    /** What the instrument in the audio thread holds: values, voices, key frequencies. The
        worklet writes it into an array made here. */
    async state ()
    {
        const { stateLength } = await this.line.ready;
        const into = new Float64Array (stateLength);
        const answer = await this.line.ask ({ type: 'state', into }, [ into.buffer ]);
        return readState (answer.into);
    }

    /** The next `seconds` of what the instrument plays, as it leaves the worklet, in two arrays
        made here. */
    async record (seconds)
    {
        const frames = Math.round (seconds * this.context.sampleRate);
        const left = new Float32Array (frames);
        const right = new Float32Array (frames);
        const answer = await this.line.ask ({ type: 'record', left, right }, [ left.buffer, right.buffer ]);
        return { left: answer.left, right: answer.right, sampleRate: answer.sampleRate };
    }
}

/** Renders through the same worklet in an OfflineAudioContext, as fast as the machine can.
    `schedule` lists { frame, midi: [status, data1, data2] }, { frame, parameter: [index, value] }
    and { frame, report: true } (the instrument's state at that frame comes back in `reports`). */
export async function renderOffline ({ wasmModule, workletUrl, seconds, sampleRate = 48000, state = {}, schedule = [],
                                       keepSamples = true })
{
    const frames = Math.round (seconds * sampleRate);
    const context = new OfflineAudioContext (2, frames, sampleRate);
    await context.audioWorklet.addModule (workletUrl);

    const node = makeNode (context, wasmModule, { ...state, schedule });
    node.connect (context.destination);
    const line = new WorkletLine (node);

    const started = performance.now ();
    const buffer = await context.startRendering ();
    const renderMs = performance.now () - started;

    // Reports posted during the render may arrive after it.
    const expected = schedule.filter ((event) => event.report).length;

    for (let waited = 0; line.reports.length < expected && waited < 2000; waited += 10)
        await new Promise ((resolve) => setTimeout (resolve, 10));

    return {
        renderMs,
        seconds,
        sampleRate,
        reports: line.reports,
        left: keepSamples ? buffer.getChannelData (0) : null,
        right: keepSamples ? buffer.getChannelData (1) : null,
    };
}
