// MIDI keyboards and controllers through Web MIDI, where the browser offers it: every input's
// notes, pitch wheel, controllers (mod wheel, sustain pedal, an MPE controller's configuration,
// ...) and pressure go to the instrument as they come, and so do system-exclusive messages (the
// MIDI Tuning Standard's retune the keys). Other system messages are left out.

/** Opens every MIDI input; `take (status, data1, data2, bytes)` hears their channel messages and
    their system-exclusive ones (status 0xf0, the whole message in `bytes`), and `tell (text)` what
    is connected, in German. */
export async function connectMidi (take, tell)
{
    if (typeof navigator.requestMIDIAccess !== 'function')
    {
        tell ('MIDI: dieser Browser bietet kein Web MIDI');
        return;
    }

    let access;

    try
    {
        access = await navigator.requestMIDIAccess ({ sysex: true });
    }
    catch
    {
        tell ('MIDI: nicht erlaubt');
        return;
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
                    take (status, data1, data2);
                else if (status === 0xf0)
                    take (status, 0, 0, Array.from (event.data));
            };

            if (input.state === 'connected')
                names.push (input.name);
        }

        tell (names.length > 0 ? `MIDI: ${names.join (', ')}` : 'MIDI: kein Gerät angeschlossen');
    };

    access.onstatechange = listen;
    listen ();
}
