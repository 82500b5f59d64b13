// How fast the instrument plays in Chromium's audio worklet: held notes rendered through the page's
// worklet in an OfflineAudioContext, which renders as fast as it can. Two real-time factors: the
// length of the audio over the processor time of the thread that rendered it (as the native
// figures count, and hardly moved by other work on the machine), and over the wall-clock time.
// Run by benchmarks/browser-speed.sh:
//   node tests/web/measure.mjs SITE [LABEL=MODULE ...]
// SITE: the built page; each LABEL=MODULE a .wasm inside SITE to measure besides the page's own.

import { readdirSync, readFileSync } from 'node:fs';
import { basename } from 'node:path';

import { evaluateQuietly, launchBrowser, makeScratch, serve } from './harness.mjs';

const [ site, ...others ] = process.argv.slice (2);
const modules = [ [ 'simd128', 'schluerforgel.wasm' ], ...others.map ((pair) => pair.split ('=')) ];
const voiceCounts = [ 1, 8, 32 ];
const seconds = 20;
const sampleRate = 48000;
const runs = 5;
const ticksPerSecond = 100; // the kernel's clock ticks in /proc (USER_HZ)

const scratch = makeScratch ('web-measure');

/** Processor time of every thread of this run's renderer processes, in clock ticks, by thread. */
function rendererThreadTimes ()
{
    const times = new Map ();

    for (const pid of readdirSync ('/proc').filter ((name) => /^\d+$/.test (name)))
    {
        let command;

        try
        {
            command = readFileSync (`/proc/${pid}/cmdline`, 'latin1');
        }
        catch
        {
            continue;
        }

        if (! command.includes ('--type=renderer') || ! command.includes (scratch.folder))
            continue;

        for (const tid of readdirSync (`/proc/${pid}/task`))
        {
            try
            {
                const stat = readFileSync (`/proc/${pid}/task/${tid}/stat`, 'latin1');
                const fields = stat.slice (stat.lastIndexOf (')') + 2).split (' ');
                times.set (`${pid}/${tid}`, Number (fields[11]) + Number (fields[12])); // utime + stime
            }
            catch
            {
                // The thread ended meanwhile.
            }
        }
    }

    return times;
}

const server = await serve (site);
const browser = await launchBrowser (scratch.folder);

try
{
    const page = await browser.newPage ();
    page.on ('pageerror', (error) => console.error (`page: ${error.message}`));
    await page.goto (server.url);

    for (let i = 0; i < 200 && await evaluateQuietly (page, 'document.documentElement.dataset.ready') !== 'true'; ++i)
        await new Promise ((resolve) => setTimeout (resolve, 50));

    console.log (`${seconds} s at ${sampleRate} Hz of held notes ("Standard", Länge endlos), rendered in an`);
    console.log (`OfflineAudioContext by the page's worklet; the best of ${runs} runs. Real-time factor: seconds of`);
    console.log ('audio per second of the rendering thread\'s processor time, and per second of wall-clock time.');
    console.log ('');
    console.log ('| module | voices | processor time | real-time factor | wall clock | real-time factor (wall) |');
    console.log ('|---|---:|---:|---:|---:|---:|');

    for (const [ label, file ] of modules)
    {
        for (const voices of voiceCounts)
        {
            let bestCpu = Infinity;
            let bestWall = Infinity;

            for (let run = 0; run < runs; ++run)
            {
                const before = rendererThreadTimes ();
                const result = await page.evaluate (async ({ file, voices, seconds, sampleRate }) =>
                {
                    const app = window.schluerforgel;
                    const wasmModule = await WebAssembly.compile (await (await fetch (file)).arrayBuffer ());
                    const mode = app.instrument.parameter ('mode');
                    const length = app.instrument.parameter ('length');
                    const frames = seconds * sampleRate;
                    const schedule = [ { frame: 0, parameter: [ mode.index, 0 ] },
                                       { frame: 0, parameter: [ length.index, length.max ] } ];

                    for (let v = 0; v < voices; ++v)
                        schedule.push ({ frame: 0, midi: [ 0x90, 36 + v, 100 ] });

                    schedule.push ({ frame: frames - 256, report: true });
                    const render = await app.renderOffline ({ wasmModule, seconds, sampleRate, schedule,
                                                              keepSamples: false });
                    return { renderMs: render.renderMs, activeVoices: render.reports[0]?.activeVoices ?? -1 };
                }, { file, voices, seconds, sampleRate });
                const after = rendererThreadTimes ();

                if (result.activeVoices !== voices)
                    throw new Error (`${basename (file)}: ${result.activeVoices} voices sounded at the end, not ${voices}`);

                // The thread that rendered is the one that worked most meanwhile.
                let busiest = 0;

                for (const [ thread, ticks ] of after)
                    busiest = Math.max (busiest, ticks - (before.get (thread) ?? 0));

                bestCpu = Math.min (bestCpu, busiest / ticksPerSecond);
                bestWall = Math.min (bestWall, result.renderMs / 1000);
            }

            console.log (`| ${label} | ${voices} | ${bestCpu.toFixed (2)} s | ${(seconds / bestCpu).toFixed (1)}× | `
                         + `${bestWall.toFixed (2)} s | ${(seconds / bestWall).toFixed (1)}× |`);
        }
    }
}
finally
{
    await browser.close ();
    server.stop ();
    scratch.remove ();
}
