// The engine's WebAssembly module under Node: 1, 8 and 32 endless held notes rendered in quanta of
// 128 samples at 48 kHz, as the page's worklet renders them, for about two seconds each.
// Prints the real-time factor (seconds of audio per second of processor time).
//   node benchmarks/wasm-speed.mjs MODULE...
import { readFileSync } from 'node:fs';
import { makeImports } from '../web/engine/imports.js';

const quantum = 128;
const rate = 48000;

function instantiate (path)
{
    const memoryRef = {};
    const instance = new WebAssembly.Instance (new WebAssembly.Module (readFileSync (path)), makeImports (memoryRef));
    memoryRef.memory = instance.exports.memory;
    if (instance.exports._initialize)
        instance.exports._initialize();
    return instance.exports;
}

function indexOf (sf, id)
{
    for (let i = 0; i < sf.sf_parameter_count(); ++i)
    {
        const at = sf.sf_parameter_id (i);
        const bytes = new Uint8Array (sf.memory.buffer, at);
        const text = new TextDecoder().decode (bytes.subarray (0, bytes.indexOf (0)));
        if (text === id)
            return i;
    }
    return -1;
}

for (const path of process.argv.slice (2))
{
    for (const voices of [1, 8, 32])
    {
        const sf = instantiate (path);
        sf.sf_init (rate);
        const length = indexOf (sf, 'length');
        sf.sf_set_parameter (length, sf.sf_parameter_max (length));
        for (let i = 0; i < voices; ++i)
            sf.sf_midi (0, 0x90 | (i % 16), 36 + (i * 7) % 60, 102);
        sf.sf_render (quantum);

        // Warm up, then measure.
        for (let i = 0; i < 200; ++i)
            sf.sf_render (quantum);
        let quanta = 0;
        const start = process.cpuUsage();
        const wallStart = performance.now();
        while (performance.now() - wallStart < 2000)
        {
            for (let i = 0; i < 100; ++i)
                sf.sf_render (quantum);
            quanta += 100;
        }
        const used = process.cpuUsage (start);
        const cpuSeconds = (used.user + used.system) / 1e6;
        const audioSeconds = quanta * quantum / rate;
        const active = sf.sf_active_voices();
        console.log (`${path}\tvoices ${voices}\t${(audioSeconds / cpuSeconds).toFixed (1)}x real time`
                     + (active === voices ? '' : `\t(only ${active} voices still sounding)`));
    }
}
