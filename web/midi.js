// MIDI keyboards and controllers through Web MIDI, where the browser offers it: every input's
// notes, pitch wheel, controllers (mod wheel, sustain pedal, an MPE controller's configuration,
// ...) and pressure go to the instrument as they come, and so do system-exclusive messages (the
// MIDI Tuning Standard's retune the keys). Other system messages are left out.

/** Asks the browser for its MIDI inputs, when the musician wants them (the browser may ask the
    musician first), and opens every one; `take (status, data1, data2, bytes, playedAt)` hears their
    channel messages and their system-exclusive ones (status 0xf0, the whole message in `bytes`),
    each with the time it was played at (performance.now ()'s clock), and
    `tell (text)` what is connected, in German. True once the browser gave access. */
/** Access with system-exclusive messages (tuning messages), which a browser may ask the musician
    about separately; refused, the notes and controllers alone. */
async function requestAccess ()
{
    try
    {
        return await navigator.requestMIDIAccess ({ sysex: true });
    }
    catch
    {
        return await navigator.requestMIDIAccess ();
    }
}

export async function connectMidi (take, tell)
{
    if (typeof navigator.requestMIDIAccess !== 'function')
    {
        tell ('MIDI: dieser Browser bietet kein Web MIDI');
        return false;
    }

    let access;

    try
    {
        tell ('MIDI: wird verbunden …');
        access = await requestAccess ();
    }
    catch
    {
        tell ('MIDI: vom Browser nicht freigegeben – erlauben lässt es sich in den Einstellungen der Website');
        return false;
    }

    const listen = () =>
    {
        const names = [];

        for (const input of access.inputs.values ())
        {
            input.onmidimessage = (event) =>
            {
                const [ status, data1 = 0, data2 = 0 ] = event.data;

                if (status >= 0x80 && status < 0xf0)
                    take (status, data1, data2, undefined, event.timeStamp);
                else if (status === 0xf0)
                    take (status, 0, 0, Array.from (event.data), event.timeStamp);
            };

            if (input.state === 'connected')
                names.push (input.name);
        }

        tell (names.length > 0 ? `MIDI: ${names.join (', ')}` : 'MIDI: kein Gerät angeschlossen');
    };

    access.onstatechange = listen;
    listen ();
    return true;
}
