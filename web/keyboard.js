// The on-screen keyboard, C1 to C7 as in the window, played with the mouse, with fingers (each
// finger its own key) and with the computer keys of the standalone application. A key struck
// further down sounds louder, as in the window. Keys held by MIDI show as well. On a phone it shows
// as many keys as fit under fingers, from an octave upright, and moves by octaves.

export const lowestKey = 24;
export const highestKey = 96;

const whiteCount = 43;
const blackWidthRatio = 0.7;
const blackLengthRatio = 130 / 186;

// A finger needs a key this wide (CSS pixels) on a phone.
const fingerWidth = 46;

// Where each key of an octave starts, in white-key widths (the framework's keyboard's layout).
const keyPositions = [ 0, 1 - blackWidthRatio * 0.6, 1, 2 - blackWidthRatio * 0.4, 2, 3, 4 - blackWidthRatio * 0.7, 4,
                       5 - blackWidthRatio * 0.5, 5, 6 - blackWidthRatio * 0.3, 6 ];
const isBlack = (key) => [ 1, 3, 6, 8, 10 ].includes (key % 12);

// The standalone's computer keys, C3 to E4, by their place on the keyboard and not by the letter
// they print: the home row from A plays the white keys, the row above the black ones, the same keys
// on every layout (a German keyboard's z sits where a US keyboard has its y, and its ö on ;).
const computerKeyCodes = [ 'KeyA', 'KeyW', 'KeyS', 'KeyE', 'KeyD', 'KeyF', 'KeyT', 'KeyG', 'KeyY',
                           'KeyH', 'KeyU', 'KeyJ', 'KeyK', 'KeyO', 'KeyL', 'KeyP', 'Semicolon' ];
const computerKeyBase = 48;

const noteNames = [ 'C', 'C#', 'D', 'D#', 'E', 'F', 'F#', 'G', 'G#', 'A', 'A#', 'B' ];

/** "C4" for key 60, as the window names keys. */
export function noteName (key)
{
    return noteNames[key % 12] + (Math.floor (key / 12) - 1);
}

/** Where a key starts, in white-key widths from C1. */
function whitesBefore (key)
{
    const octave = Math.floor ((key - lowestKey) / 12);
    return 7 * octave + keyPositions[key % 12];
}

export class Keyboard
{
    /** `play (key, velocity)` with velocity 1..127 to strike, 0 to release. */
    constructor (element, play)
    {
        this.element = element;
        this.play = play;
        this.keys = new Map ();
        this.pointers = new Map (); // pointer id -> key it holds
        this.computerHeld = new Map (); // computer key -> key it holds
        this.shown = new Set ();
        // The keys in view: all of them, or on a phone `whites` white keys from the `first`.
        this.view = { first: 0, whites: whiteCount };
        this.phone = false;
        this.phoneFirst = 14; // C3, in the middle

        for (let key = lowestKey; key <= highestKey; ++key)
        {
            const div = document.createElement ('div');
            const black = isBlack (key);
            div.className = `key ${black ? 'black' : 'white'}`;
            div.dataset.key = key;
            div.title = noteName (key);

            if (key % 12 === 0)
            {
                const label = document.createElement ('span');
                label.className = 'key-label';
                label.textContent = noteName (key);
                div.appendChild (label);
            }

            element.appendChild (div);
            this.keys.set (key, div);
        }

        this.layout ();
        this.listen ();
    }

    /** Shows the whole keyboard, or (`phone`) as many keys as fit under fingers. */
    setPhone (phone)
    {
        this.phone = phone;
        this.layout ();
    }

    /** Moves the keys in view by `octaves` on a phone; keys held there let go. */
    shiftOctaves (octaves)
    {
        this.phoneFirst = Math.max (0, Math.min (whiteCount - this.view.whites, this.view.first + 7 * octaves));
        this.releaseAll ();
        this.layout ();
    }

    /** The lowest and highest key in view. */
    range ()
    {
        const keys = [ ...this.keys.keys () ].filter ((key) => this.inView (key));
        return [ keys[0], keys[keys.length - 1] ];
    }

    inView (key)
    {
        const at = whitesBefore (key) - this.view.first;
        return at >= 0 && at + (isBlack (key) ? blackWidthRatio : 1) <= this.view.whites;
    }

    left (key)
    {
        return (whitesBefore (key) - this.view.first) * this.geometry.whiteWidth;
    }

    /** Places every key: the window's 948 x 186 pixels, or on a phone the keyboard's own box. */
    layout ()
    {
        if (this.phone)
        {
            const width = this.element.clientWidth;
            const whites = Math.max (7, Math.min (whiteCount, Math.floor (width / fingerWidth)));
            this.phoneFirst = Math.min (this.phoneFirst, whiteCount - whites);
            this.view = { first: this.phoneFirst, whites };
            const whiteLength = this.element.clientHeight;
            this.geometry = { whiteWidth: width / whites, whiteLength, blackLength: whiteLength * blackLengthRatio };
        }
        else
        {
            this.view = { first: 0, whites: whiteCount };
            this.geometry = { whiteWidth: 948 / whiteCount, whiteLength: 186, blackLength: 130 };
        }

        const { whiteWidth } = this.geometry;

        for (const [ key, div ] of this.keys)
        {
            div.hidden = ! this.inView (key);
            div.style.left = `${this.left (key)}px`;
            div.style.width = `${isBlack (key) ? whiteWidth * blackWidthRatio : whiteWidth}px`;
        }
    }

    /** The key under a point given in the keyboard's own pixels, and how hard it is struck there. */
    keyAt (x, y)
    {
        const { whiteWidth, whiteLength, blackLength } = this.geometry;

        if (x < 0 || y < 0 || x >= whiteWidth * this.view.whites || y >= whiteLength)
            return null;

        if (y < blackLength)
        {
            for (let key = lowestKey; key <= highestKey; ++key)
            {
                const left = this.left (key);

                if (isBlack (key) && this.inView (key) && x >= left && x < left + whiteWidth * blackWidthRatio)
                    return { key, velocity: y / blackLength };
            }
        }

        for (let key = lowestKey; key <= highestKey; ++key)
        {
            const left = this.left (key);

            if (! isBlack (key) && this.inView (key) && x >= left && x < left + whiteWidth)
                return { key, velocity: y / whiteLength };
        }

        return null;
    }

    /** Marks a key as held or released, whoever plays it. */
    show (key, down)
    {
        const div = this.keys.get (key);

        if (div)
            div.classList.toggle ('down', down);
    }

    localPoint (event)
    {
        // The window may be scaled: the keyboard's own pixels are its layout's, before the scaling.
        const box = this.element.getBoundingClientRect ();
        const scale = box.width / this.element.offsetWidth;
        return [ (event.clientX - box.left) / scale, (event.clientY - box.top) / scale ];
    }

    strike (pointerId, hit)
    {
        this.pointers.set (pointerId, hit.key);
        this.play (hit.key, Math.max (1, Math.min (127, Math.round (hit.velocity * 127))));
    }

    /** The pointer lets go of its key; it stays down (holding no key) unless `lifted`. */
    releasePointer (pointerId, lifted = true)
    {
        const key = this.pointers.get (pointerId);

        if (lifted)
            this.pointers.delete (pointerId);
        else
            this.pointers.set (pointerId, null);

        if (key !== null && key !== undefined && ! [ ...this.pointers.values () ].includes (key))
            this.play (key, 0);
    }

    releaseAll ()
    {
        for (const id of [ ...this.pointers.keys () ])
            this.releasePointer (id);

        for (const [ code, key ] of this.computerHeld)
        {
            this.computerHeld.delete (code);
            this.play (key, 0);
        }
    }

    listen ()
    {
        const element = this.element;

        element.addEventListener ('pointerdown', (event) =>
        {
            if (event.pointerType === 'mouse' && event.button !== 0)
                return;

            const hit = this.keyAt (...this.localPoint (event));

            if (! hit)
                return;

            event.preventDefault ();
            element.setPointerCapture (event.pointerId);
            this.strike (event.pointerId, hit);
        });

        // Sliding along the keys plays each key it reaches, as on the window's keyboard.
        element.addEventListener ('pointermove', (event) =>
        {
            if (! this.pointers.has (event.pointerId))
                return;

            const hit = this.keyAt (...this.localPoint (event));

            if (hit && hit.key === this.pointers.get (event.pointerId))
                return;

            this.releasePointer (event.pointerId, false);

            if (hit)
                this.strike (event.pointerId, hit);
        });

        const end = (event) => this.releasePointer (event.pointerId);
        element.addEventListener ('pointerup', end);
        element.addEventListener ('pointercancel', end);
        element.addEventListener ('lostpointercapture', end);
        element.addEventListener ('contextmenu', (event) => event.preventDefault ());

        document.addEventListener ('keydown', (event) =>
        {
            if (event.ctrlKey || event.altKey || event.metaKey || event.target.closest?.('input, textarea, select'))
                return;

            const offset = computerKeyCodes.indexOf (event.code);

            if (offset < 0)
                return;

            event.preventDefault ();

            if (event.repeat || this.computerHeld.has (event.code))
                return;

            const key = computerKeyBase + offset;
            this.computerHeld.set (event.code, key);
            this.play (key, 127);
        });

        document.addEventListener ('keyup', (event) =>
        {
            const key = this.computerHeld.get (event.code);

            if (key === undefined)
                return;

            this.computerHeld.delete (event.code);
            this.play (key, 0);
        });

        // A key held while the page loses the focus would never hear its release.
        window.addEventListener ('blur', () => this.releaseAll ());
        document.addEventListener ('visibilitychange', () =>
        {
            if (document.hidden)
                this.releaseAll ();
        });
    }
}
