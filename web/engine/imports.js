// What the engine's WebAssembly module imports: nothing it needs to run. A build that pulls in a
// function of the system interface gets a harmless stand-in here, so the worklet and the tests
// instantiate the module the same way:
//   const instance = new WebAssembly.Instance (module, makeImports (memoryRef));
// memoryRef.memory is the module's memory once it is instantiated (for stand-ins that read it).
export function makeImports (memoryRef)
{
    const errno = { badf: 8, nosys: 52 };
    const wasi = {
        proc_exit: (code) => { throw new Error (`schluerforgel.wasm stopped (${code})`); },
        fd_write: () => errno.badf,
        fd_close: () => errno.badf,
        fd_seek: () => errno.badf,
        fd_read: () => errno.badf,
        fd_fdstat_get: () => errno.badf,
        environ_sizes_get: (countPtr, sizePtr) =>
        {
            const view = new DataView (memoryRef.memory.buffer);
            view.setUint32 (countPtr, 0, true);
            view.setUint32 (sizePtr, 0, true);
            return 0;
        },
        environ_get: () => 0,
        clock_time_get: () => errno.nosys,
    };
    return {
        wasi_snapshot_preview1: wasi,
        env: { emscripten_notify_memory_growth: () => {} },
    };
}
