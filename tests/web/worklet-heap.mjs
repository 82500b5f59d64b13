// The audio worklet under Node, in a stand-in for the browser's audio thread: once it has played
// for a while, blocks and the messages a page sends while it plays (timed and untimed notes,
// knobs, questions for the state, recordings) take no memory on its heap, so the thread never
// stops for the garbage collector.
//   node --expose-gc tests/web/worklet-heap.mjs WASM

import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { PerformanceObserver } from 'node:perf_hooks';
import { test } from 'node:test';
import { fileURLToPath, pathToFileURL } from 'node:url';
import v8 from 'node:v8';

const root = resolve (dirname (fileURLToPath (import.meta.url)), '../..');
const blockFrames = 128;
let Processor = null;

// What an AudioWorkletGlobalScope offers the worklet. The port hands messages over as they are
// (the page's side of a transfer is not the worklet's concern); of each it keeps what the test
// looks at.
globalThis.sampleRate = 48000;
globalThis.currentFrame = 0;
globalThis.registerProcessor = (name, processor) => { Processor = processor; };
globalThis.AudioWorkletProcessor = class
{
    constructor ()
    {
        this.port = {
            onmessage: null,
            first: null,
            type: '',
            into: null,
            left: null,
            postMessage (message)
            {
                this.first ??= message;
                this.type = message.type;
                this.into = message.into;
                this.left = message.left;
            },
        };
    }
};

const wasm = process.argv[2];
assert.ok (wasm, 'usage: node --expose-gc worklet-heap.mjs WASM');
assert.equal (typeof globalThis.gc, 'function', 'run with --expose-gc');
await import (pathToFileURL (join (root, 'web', 'worklet.js')));

test ('the worklet plays blocks and takes messages without taking memory', async () =>
{
    const worklet = new Processor ({ processorOptions: { wasmModule: new WebAssembly.Module (readFileSync (wasm)) } });
    const { stateLength } = worklet.port.first;
    const outputs = [ [ new Float32Array (blockFrames), new Float32Array (blockFrames) ] ];

    // Every message made once, as the page would send them.
    const event = (data) => ({ data });
    const noteOn = event ({ type: 'midi', data: [ 0x90, 60, 100 ], time: 0 });
    const noteOff = event ({ type: 'midi', data: [ 0x80, 60, 0 ], time: 0 });
    const screenKey = event ({ type: 'midi', data: [ 0x90, 64, 90 ] });
    const screenKeyUp = event ({ type: 'midi', data: [ 0x80, 64, 0 ] });
    const knob = event ({ type: 'parameter', index: 4, value: 0.5 });
    const state = event ({ type: 'state', id: 1, into: new Float64Array (stateLength) });
    const record = event ({ type: 'record', id: 2, left: new Float32Array (10 * blockFrames),
                            right: new Float32Array (10 * blockFrames) });

    let recordings = 0;
    let states = 0;
    let asked = 0;

    const play = (blocks) =>
    {
        for (let block = 0; block < blocks; ++block)
        {
            const step = block % 64;

            // A note a little later than this block's start, on a frame within one of the next.
            if (step === 0 || step === 32)
            {
                noteOn.data.time = (currentFrame + 200 + step) / sampleRate;
                worklet.port.onmessage (noteOn);
            }
            else if (step === 16 || step === 48)
            {
                noteOff.data.time = (currentFrame + 70) / sampleRate;
                worklet.port.onmessage (noteOff);
            }
            else if (step === 8)
                worklet.port.onmessage (screenKey);
            else if (step === 24)
                worklet.port.onmessage (screenKeyUp);
            else if (step === 40)
            {
                knob.data.value = block % 128 === 40 ? 0.25 : 0.75;
                worklet.port.onmessage (knob);
            }
            else if (step === 12 || step === 44)
            {
                worklet.port.onmessage (state);
                ++asked;

                if (worklet.port.type === 'state' && worklet.port.into === state.data.into)
                    ++states;
            }
            else if (step === 50)
                worklet.port.onmessage (record);

            worklet.process ([], outputs);
            currentFrame += blockFrames;

            if (worklet.port.type === 'recording' && worklet.port.left === record.data.left)
            {
                worklet.port.type = '';
                ++recordings;
            }
        }
    };

    // Long enough for the engine's functions to settle (the first calls of any function may take
    // memory for what the JavaScript engine learns about them).
    for (let round = 0; round < 60; ++round)
        play (1000);

    assert.ok (states > 0 && states === asked, `${states} of ${asked} questions for the state were answered`);
    assert.ok (recordings > 0);
    const parameters = state.data.into[0];
    assert.equal (stateLength, 3 + parameters + 128);
    assert.ok (Math.abs (state.data.into[3 + parameters + 69] - 440) < 1e-3, 'A4 is not at 440 Hz in the answer');
    assert.ok (record.data.left.some ((sample) => sample !== 0), 'the recording is silent');

    let collections = 0;
    const observer = new PerformanceObserver ((list) => { collections += list.getEntries ().length; });
    observer.observe ({ entryTypes: [ 'gc' ] });
    globalThis.gc ();
    await new Promise ((resolve) => setTimeout (resolve, 50));
    collections = 0;

    const before = v8.getHeapStatistics ().used_heap_size;
    const recordingsBefore = recordings;
    for (let round = 0; round < 40; ++round)
        play (1000);

    const grown = v8.getHeapStatistics ().used_heap_size - before;
    await new Promise ((resolve) => setTimeout (resolve, 50));
    observer.disconnect ();

    assert.ok (recordings > recordingsBefore, 'no recording came back');
    assert.equal (collections, 0, 'the garbage collector ran while the worklet played');
    // What V8 itself keeps meanwhile stays below 16 bytes a block; a single new view on the
    // engine's memory each block is several times that.
    assert.ok (grown < 16 * 40000, `the heap grew by ${grown} bytes over 40000 blocks`);
});
