// MIDI keyboards and controllers through Web MIDI, where the browser offers it: every input's
// notes, pitch wheel, controllers (mod wheel, sustain pedal, ...) and pressure go to the
// instrument as they come. System messages are left out.

/** Asks the browser for its MIDI inputs, when the musician wants them (the browser may ask the
    musician first), and opens every one; `take (status, data1, data2)` hears their channel
    messages and `tell (text)` what is connected, in German. True once the browser gave access. */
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
        access = await navigator.requestMIDIAccess ();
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
                    take (status, data1, data2);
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
