// The bar counter: seven drinks, one per octave from C1 to B7. While a key of its octave is held a
// drink fills up, rocks, squeezes its eyes shut and says its burp word with the note and the
// frequency it sounds at. A simple drawing in SVG; it animates only while something moves.

import { noteName } from './keyboard.js';
import { element } from './svg.js';

const width = 948;
const height = 226;
const counterTop = 188;
const counterHeight = 38;
const slotWidth = width / 7;
const drinkScale = 0.85;

/** The outline of a drink in its own units: foot at 0, rim at -h, centred on x = 0. */
function outlineOf (shape, w, h)
{
    const x = w / 2;

    switch (shape)
    {
        case 'barrel':
            return `M ${-x * 0.82} 0 Q ${-x * 1.08} ${-h / 2} ${-x * 0.82} ${-h} L ${x * 0.82} ${-h} `
                   + `Q ${x * 1.08} ${-h / 2} ${x * 0.82} 0 Z`;
        case 'wheatGlass':
            return `M ${-x * 0.45} 0 Q ${-x * 0.35} ${-h * 0.45} ${-x * 0.9} ${-h * 0.8} Q ${-x * 1.05} ${-h * 0.92} `
                   + `${-x * 0.92} ${-h} L ${x * 0.92} ${-h} Q ${x * 1.05} ${-h * 0.92} ${x * 0.9} ${-h * 0.8} `
                   + `Q ${x * 0.35} ${-h * 0.45} ${x * 0.45} 0 Z`;
        case 'pilsGlass':
            return `M ${-x * 0.55} 0 L ${-x} ${-h} L ${x} ${-h} L ${x * 0.55} 0 Z`;
        case 'bottle':
            return `M ${-x} 0 L ${-x} ${-h * 0.62} Q ${-x} ${-h * 0.74} ${-x * 0.4} ${-h * 0.8} L ${-x * 0.36} ${-h} `
                   + `L ${x * 0.36} ${-h} L ${x * 0.4} ${-h * 0.8} Q ${x} ${-h * 0.74} ${x} ${-h * 0.62} L ${x} 0 Z`;
        default: // stein, tumbler
            return `M ${-x} 0 L ${-x} ${-h} L ${x} ${-h} L ${x} 0 Z`;
    }
}

/** "C2 · 65.4 Hz": below 100 Hz with one decimal, above as a whole number. */
function noteLine (note, hz)
{
    if (! (hz > 0))
        return noteName (note);

    const text = hz < 100 ? hz.toFixed (1) : String (Math.round (hz));
    return `${noteName (note)} · ${text} Hz`;
}

export class Counter
{
    /** `drinks` are the module's, with their names, outlines, sizes, colours and octaves; a drink
        burps above `burpingLevel`. `describe ()` gives { burpWord (key), frequency (key) } of the
        sound in use. */
    constructor (parent, { drinks, burpingLevel }, describe)
    {
        this.drinksShown = drinks;
        this.burpingLevel = burpingLevel;
        this.describe = describe;
        this.held = drinks.map (() => new Set ());
        this.levels = drinks.map (() => 0);
        this.notes = drinks.map (() => -1);
        this.phase = 0;
        this.running = false;

        const svg = element ('svg', { viewBox: `0 0 ${width} ${height}`, width, height }, parent);
        this.svg = svg;
        const defs = element ('defs', {}, svg);
        const wood = element ('linearGradient', { id: 'wood', x1: 0, y1: 0, x2: 0, y2: 1 }, defs);
        element ('stop', { offset: 0, 'stop-color': '#7a4523' }, wood);
        element ('stop', { offset: 1, 'stop-color': '#3e2010' }, wood);

        element ('rect', { width, height, rx: 12, fill: 'rgba(6, 20, 48, 0.55)' }, svg);
        element ('path', { d: `M 0 ${counterTop} H ${width} V ${height - 12} Q ${width} ${height} ${width - 12} ${height} `
                              + `H 12 Q 0 ${height} 0 ${height - 12} Z`, fill: 'url(#wood)' }, svg);

        for (let y = counterTop + 12; y < height; y += 12)
            element ('rect', { x: 0, y, width, height: 1, fill: 'rgba(0, 0, 0, 0.18)' }, svg);

        for (let x = 70; x < width; x += 143)
            element ('rect', { x, y: counterTop, width: 1, height: counterHeight, fill: 'rgba(255, 217, 160, 0.13)' },
                     svg);

        element ('rect', { x: 0, y: counterTop, width, height: 2, fill: 'rgba(255, 207, 63, 0.85)' }, svg);
        element ('rect', { x: 0.5, y: 0.5, width: width - 1, height: height - 1, rx: 12, fill: 'none',
                           stroke: '#1d3b66' }, svg);

        this.drinks = drinks.map ((drink, index) => this.makeDrink (drink, index));
        this.start ();
    }

    makeDrink (drink, index)
    {
        const centre = slotWidth * (index + 0.5);
        this.makeLabels (drink, centre);
        const { body, liquid, foam } = this.makeVessel (drink, index, centre);
        const { calm, burping, mouth } = this.makeFace (body, index, drink.height);
        const { bubble, word, line } = this.makeBubble (centre, drink.height);
        return { body, liquid, foam, h: drink.height, calm, burping, mouth, bubble, word, line, shape: drink.shape };
    }

    /** The drink's name and the range of its octave, on the counter under it. */
    makeLabels ({ name, firstNote, lastNote }, centre)
    {
        const svg = this.svg;
        const label = element ('text', { x: centre, y: counterTop + 21, 'text-anchor': 'middle', class: 'counter-name' },
                               svg);
        label.textContent = name;
        const range = element ('text', { x: centre, y: counterTop + 34, 'text-anchor': 'middle',
                                         class: 'counter-range' }, svg);
        range.textContent = `${noteName (firstNote)} – ${noteName (lastNote)}`;
    }

    /** The vessel standing on the counter: glass or wood, liquid, bubbles, foam, a bottle's cap. */
    makeVessel ({ shape, width: w, height: h, colour }, index, centre)
    {
        const svg = this.svg;
        const foot = element ('g', { transform: `translate(${centre} ${counterTop}) scale(${drinkScale})` }, svg);
        const body = element ('g', {}, foot);
        const clipId = `drink-${index}`;
        const clip = element ('clipPath', { id: clipId }, body);
        const outline = outlineOf (shape, w, h);
        element ('path', { d: outline }, clip);

        if (shape === 'stein')
            element ('path', { d: `M ${w / 2} ${-h * 0.75} h 10 q 8 0 8 10 v 26 q 0 10 -8 10 h -10`, fill: 'none',
                               stroke: 'rgba(230, 240, 255, 0.75)', 'stroke-width': 7 }, body);

        const glass = shape === 'barrel' ? colour : 'rgba(210, 230, 255, 0.22)';
        element ('path', { d: outline, fill: glass }, body);

        const liquid = element ('rect', { x: -w, width: 2 * w, y: -h, height: h, fill: colour,
                                          'clip-path': `url(#${clipId})` }, body);

        if (shape === 'barrel')
        {
            liquid.setAttribute ('fill', 'none');

            for (const y of [ 0.22, 0.78 ])
                element ('rect', { x: -w / 2, y: -h * y - 3, width: w, height: 6, fill: '#5b5f66',
                                   'clip-path': `url(#${clipId})` }, body);
        }

        const fizz = element ('g', { 'clip-path': `url(#${clipId})` }, body);

        if (shape !== 'barrel')
        {
            for (let i = 0; i < 4; ++i)
                element ('circle', { class: 'fizz', cx: (i - 1.5) * w * 0.18, cy: -6 - 4 * i, r: 1.6,
                                     fill: 'rgba(255, 255, 255, 0.7)',
                                     style: `animation-delay: ${(-0.65 * i - 0.3 * index).toFixed (2)}s` }, fizz);
        }

        const foam = element ('g', {}, body);

        if (shape !== 'bottle' && shape !== 'tumbler')
            for (let i = -2; i <= 2; ++i)
                element ('circle', { cx: i * w * 0.2, cy: -h, r: w * 0.14, fill: '#fff8ea' }, foam);

        if (shape === 'bottle')
            element ('rect', { x: -w * 0.22, y: -h - 6, width: w * 0.44, height: 8, rx: 2,
                               fill: index === 5 ? '#e0606a' : '#2aa7ff' }, body);

        element ('path', { d: outline, fill: 'none', stroke: 'rgba(255, 255, 255, 0.55)', 'stroke-width': 1.5 }, body);

        return { body, liquid, foam };
    }

    /** The face, calm or burping. */
    makeFace (body, index, h)
    {
        // The face, a little below the middle of the drink.
        const ink = index === 4 ? '#fff3d6' : '#3a1a08';
        const faceY = -h * 0.38;
        const face = element ('g', { transform: `translate(0 ${faceY})` }, body);
        const calm = element ('g', {}, face);
        element ('circle', { cx: -8, cy: 0, r: 3, fill: ink }, calm);
        element ('circle', { cx: 8, cy: 0, r: 3, fill: ink }, calm);
        element ('path', { d: 'M -6 7 Q 0 12 6 7', fill: 'none', stroke: ink, 'stroke-width': 1.8,
                           'stroke-linecap': 'round' }, calm);
        const burping = element ('g', { visibility: 'hidden' }, face);
        element ('path', { d: 'M -11 -3 L -5 0 L -11 3 M 11 -3 L 5 0 L 11 3', fill: 'none', stroke: ink,
                           'stroke-width': 1.8, 'stroke-linecap': 'round', 'stroke-linejoin': 'round' }, burping);
        const mouth = element ('ellipse', { cx: 0, cy: 9, rx: 4, ry: 5, fill: '#3a0d12' }, burping);
        element ('circle', { cx: -13, cy: 6, r: 3, fill: 'rgba(255, 143, 143, 0.6)' }, burping);
        element ('circle', { cx: 13, cy: 6, r: 3, fill: 'rgba(255, 143, 143, 0.6)' }, burping);

        return { calm, burping, mouth };
    }

    /** The speech bubble above the drink, hidden until it burps. */
    makeBubble (centre, h)
    {
        const svg = this.svg;
        const bubble = element ('g', { class: 'bubble', visibility: 'hidden' }, svg);
        const bubbleWidth = 118;
        const bubbleX = Math.min (width - bubbleWidth - 4, Math.max (4, centre - bubbleWidth / 2));
        const bubbleY = Math.max (6, counterTop - drinkScale * h - 66);
        element ('path', { d: `M ${bubbleX + 9} ${bubbleY} H ${bubbleX + bubbleWidth - 9} Q ${bubbleX + bubbleWidth} `
                              + `${bubbleY} ${bubbleX + bubbleWidth} ${bubbleY + 9} V ${bubbleY + 31} Q `
                              + `${bubbleX + bubbleWidth} ${bubbleY + 40} ${bubbleX + bubbleWidth - 9} ${bubbleY + 40} `
                              + `H ${centre + 6} L ${centre - 4} ${bubbleY + 50} L ${centre - 10} ${bubbleY + 40} H `
                              + `${bubbleX + 9} Q ${bubbleX} ${bubbleY + 40} ${bubbleX} ${bubbleY + 31} V ${bubbleY + 9} `
                              + `Q ${bubbleX} ${bubbleY} ${bubbleX + 9} ${bubbleY} Z`, fill: '#fff' }, bubble);
        const word = element ('text', { x: bubbleX + bubbleWidth / 2, y: bubbleY + 18, 'text-anchor': 'middle',
                                        class: 'bubble-word' }, bubble);
        const line = element ('text', { x: bubbleX + bubbleWidth / 2, y: bubbleY + 33, 'text-anchor': 'middle',
                                        class: 'bubble-line' }, bubble);

        return { bubble, word, line };
    }

    /** A key of any source went down (velocity > 0) or up. */
    note (key, down)
    {
        const index = this.drinksShown.findIndex ((drink) => key >= drink.firstNote && key <= drink.lastNote);

        if (index < 0)
            return;

        const held = this.held[index];

        if (down)
        {
            held.add (key);
            this.notes[index] = key;
        }
        else
        {
            held.delete (key);

            if (held.size > 0)
                this.notes[index] = [ ...held ].pop ();
        }

        this.start ();
    }

    /** The sound or the tuning changed: the words and frequencies in the bubbles follow. */
    refresh ()
    {
        this.start ();
    }

    start ()
    {
        if (! this.running)
        {
            this.running = true;
            this.last = performance.now ();
            requestAnimationFrame ((time) => this.frame (time));
        }
    }

    frame (time)
    {
        const seconds = Math.min (0.1, (time - this.last) / 1000);
        this.last = time;
        this.phase += seconds;
        let moving = false;
        const sound = this.describe ();

        this.drinks.forEach ((drink, index) =>
        {
            const target = this.held[index].size > 0 ? 1 : 0;
            const speed = target > this.levels[index] ? 12 : 2.5;
            let level = this.levels[index] + (target - this.levels[index]) * Math.min (1, speed * seconds);

            if (Math.abs (level - target) < 0.002)
                level = target;

            this.levels[index] = level;
            moving = moving || level !== target || level > 0;

            const sway = Math.sin (7 * this.phase + 1.3 * index) * level * 1.6;
            const hop = Math.abs (Math.sin (2.1 * this.phase + index)) * 2.5 * level;
            drink.body.setAttribute ('transform',
                                     `translate(${sway.toFixed (2)} ${(-hop).toFixed (2)}) rotate(${(sway * 1.2).toFixed (2)})`);

            // The liquid rises to the shoulder of a bottle, to the foam of a glass.
            const fill = drink.shape === 'bottle' ? 0.7 : 0.86;
            const top = -drink.h * fill * (0.9 + 0.1 * level);
            drink.liquid.setAttribute ('y', top.toFixed (2));
            drink.liquid.setAttribute ('height', (-top).toFixed (2));

            if (drink.shape !== 'barrel')
                drink.foam.setAttribute ('transform', `translate(0 ${(top + drink.h).toFixed (2)})`);

            const burping = level > this.burpingLevel && this.notes[index] >= 0;
            drink.calm.setAttribute ('visibility', burping ? 'hidden' : 'visible');
            drink.burping.setAttribute ('visibility', burping ? 'visible' : 'hidden');
            drink.mouth.setAttribute ('ry', (2 + 4 * level * (0.6 + 0.4 * Math.abs (Math.sin (9 * this.phase)))).toFixed (2));
            drink.bubble.setAttribute ('visibility', burping ? 'visible' : 'hidden');
            drink.bubble.setAttribute ('opacity', level.toFixed (3));

            if (burping)
            {
                const note = this.notes[index];
                const word = sound.burpWord (note);
                const line = noteLine (note, sound.frequency (note));

                // Texts change seldom; setting them only then spares the browser a layout a frame.
                if (drink.word.textContent !== word)
                    drink.word.textContent = word;

                if (drink.line.textContent !== line)
                    drink.line.textContent = line;
            }
        });

        if (moving)
            requestAnimationFrame ((t) => this.frame (t));
        else
            this.running = false;
    }
}
