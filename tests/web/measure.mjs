// How fast the instrument plays in Chromium's audio worklet: held notes rendered through the page's
// worklet in an OfflineAudioContext, which renders as fast as the machine can, timed against the
// length of the audio. Run by benchmarks/browser-speed.sh:
//   node tests/web/measure.mjs SITE [LABEL=MODULE ...]
// SITE: the built page; each LABEL=MODULE a .wasm inside SITE to measure besides the page's own.

import { basename } from 'node:path';

import { evaluateQuietly, launchBrowser, makeScratch, serve } from './harness.mjs';

const [ site, ...others ] = process.argv.slice (2);
const modules = [ [ 'simd128', 'schluerforgel.wasm' ], ...others.map ((pair) => pair.split ('=')) ];
const voiceCounts = [ 1, 8, 32 ];
const seconds = 20;
const sampleRate = 48000;
const runs = 3;

const scratch = makeScratch ('web-measure');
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
    console.log (`OfflineAudioContext by the page's worklet; the fastest of ${runs} runs.`);
    console.log ('');
    console.log ('| module | voices | render time | real-time factor |');
    console.log ('|---|---:|---:|---:|');

    for (const [ label, file ] of modules)
    {
        for (const voices of voiceCounts)
        {
            const result = await page.evaluate (async ({ file, voices, seconds, sampleRate, runs }) =>
            {
                const app = window.schluerforgel;
                const wasmBytes = await (await fetch (file)).arrayBuffer ();
                const mode = app.instrument.parameter ('mode');
                const length = app.instrument.parameter ('length');
                const frames = seconds * sampleRate;
                const schedule = [ { frame: 0, parameter: [ mode.index, 0 ] },
                                   { frame: 0, parameter: [ length.index, length.max ] } ];

                for (let v = 0; v < voices; ++v)
                    schedule.push ({ frame: 0, midi: [ 0x90, 36 + v, 100 ] });

                schedule.push ({ frame: frames - 256, report: true });
                let best = Infinity;
                let activeVoices = 0;

                for (let run = 0; run < runs; ++run)
                {
                    const render = await app.renderOffline ({ wasmBytes, seconds, sampleRate, schedule, keepSamples: false });
                    best = Math.min (best, render.renderMs);
                    activeVoices = render.reports[0]?.activeVoices ?? -1;
                }

                return { renderMs: best, activeVoices };
            }, { file, voices, seconds, sampleRate, runs });

            if (result.activeVoices !== voices)
                throw new Error (`${basename (file)}: ${result.activeVoices} voices sounded at the end, not ${voices}`);

            console.log (`| ${label} | ${voices} | ${(result.renderMs / 1000).toFixed (2)} s | `
                         + `${(seconds / (result.renderMs / 1000)).toFixed (1)}× |`);
        }
    }
}
finally
{
    await browser.close ();
    server.stop ();
    scratch.remove ();
}
