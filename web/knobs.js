// A rotary knob as the window draws it: a track arc, a gold-to-orange value arc, a dark dial with a
// rim and a white pointer, the parameter's name above and its value text below. Dragging up or
// down turns it (the whole range in 250 pixels, as in the window), as do the mouse wheel and the
// arrow keys; a double click puts it back to its default.

import { element } from './svg.js';

const startAngle = 1.25 * Math.PI;
const endAngle = 2.75 * Math.PI;
const dragPixelsForWholeRange = 250;

/** Where a plain value lies on a knob's travel (0..1), with the range's skew: the skew centre
    sits in the middle of the travel, as in the framework's normalisable range. */
export function positionOf (parameter, value)
{
    const proportion = Math.min (1, Math.max (0, (value - parameter.min) / (parameter.max - parameter.min)));
    return Math.pow (proportion, skewOf (parameter));
}

export function valueAt (parameter, position)
{
    const p = Math.min (1, Math.max (0, position));
    const proportion = p <= 0 ? 0 : Math.exp (Math.log (p) / skewOf (parameter));
    const value = parameter.min + (parameter.max - parameter.min) * proportion;
    return snap (parameter, value);
}

function skewOf (parameter)
{
    const centre = parameter.skewCentre;

    if (! Number.isFinite (centre) || centre <= parameter.min || centre >= parameter.max)
        return 1;

    return Math.log (0.5) / Math.log ((centre - parameter.min) / (parameter.max - parameter.min));
}

function snap (parameter, value)
{
    if (! (parameter.interval > 0))
        return value;

    const steps = Math.round ((value - parameter.min) / parameter.interval);
    return Math.min (parameter.max, parameter.min + steps * parameter.interval);
}


/** A point on a circle, at an angle measured clockwise from twelve o'clock. */
function pointAt (cx, cy, radius, angle)
{
    return [ cx + radius * Math.sin (angle), cy - radius * Math.cos (angle) ];
}

function arcPath (cx, cy, radius, from, to)
{
    const [ x0, y0 ] = pointAt (cx, cy, radius, from);
    const [ x1, y1 ] = pointAt (cx, cy, radius, to);
    const large = to - from > Math.PI ? 1 : 0;
    return `M ${x0.toFixed (2)} ${y0.toFixed (2)} A ${radius} ${radius} 0 ${large} 1 ${x1.toFixed (2)} ${y1.toFixed (2)}`;
}

export class Knob
{
    /** `instrument` gives the value and its text; `turn (value)` is called as the musician turns. */
    constructor (parent, parameter, column, instrument, turn)
    {
        this.parameter = parameter;
        this.instrument = instrument;
        this.turn = turn;

        const box = document.createElement ('div');
        box.className = 'knob';
        box.style.left = `${16 + 94 * column}px`;
        box.dataset.id = parameter.id;

        const caption = document.createElement ('div');
        caption.className = 'knob-caption';
        caption.textContent = parameter.caption;
        caption.id = `knob-caption-${parameter.id}`;
        box.appendChild (caption);

        // The window's geometry: a 78 x 86 area, reduced by 3 all round, the knob inside the track.
        const width = 78;
        const height = 86;
        const radius = Math.min (width, height) / 2 - 3;
        const cx = width / 2;
        const cy = height / 2;
        const arcRadius = radius - 2.5;
        const dialRadius = radius - 9;
        this.geometry = { cx, cy, arcRadius };

        const svg = element ('svg', { class: 'dial', viewBox: `0 0 ${width} ${height}`, width, height, tabindex: 0,
                                      role: 'slider', 'aria-labelledby': caption.id });
        const defs = element ('defs', {}, svg);
        const gold = element ('linearGradient', { id: `arc-${parameter.id}`, gradientUnits: 'userSpaceOnUse',
                                                  x1: cx - radius, y1: cy + radius, x2: cx + radius, y2: cy - radius },
                              defs);
        element ('stop', { offset: 0, 'stop-color': '#ffcf3f' }, gold);
        element ('stop', { offset: 1, 'stop-color': '#ff7a2a' }, gold);
        const body = element ('linearGradient', { id: `dial-${parameter.id}`, x1: 0, y1: 0, x2: 0, y2: 1 }, defs);
        element ('stop', { offset: 0, 'stop-color': '#415f8b' }, body);
        element ('stop', { offset: 1, 'stop-color': '#061430' }, body);

        element ('path', { d: arcPath (cx, cy, arcRadius, startAngle, endAngle), fill: 'none', stroke: '#1d3b66',
                           'stroke-width': 5, 'stroke-linecap': 'round' }, svg);
        this.valueArc = element ('path', { fill: 'none', stroke: `url(#arc-${parameter.id})`, 'stroke-width': 5,
                                           'stroke-linecap': 'round' }, svg);
        element ('circle', { cx, cy, r: dialRadius, fill: `url(#dial-${parameter.id})` }, svg);
        element ('circle', { class: 'rim', cx, cy, r: dialRadius - 0.5, fill: 'none', 'stroke-width': 1 }, svg);
        this.pointer = element ('rect', { x: -1.5, y: 3 - dialRadius, width: 3, height: dialRadius * 0.55, rx: 1.5,
                                          fill: '#fff' }, svg);

        if (parameter.tooltip)
            element ('title', {}, svg).textContent = parameter.tooltip;

        box.appendChild (svg);
        this.dial = svg;

        this.valueLabel = document.createElement ('div');
        this.valueLabel.className = 'knob-value';
        box.appendChild (this.valueLabel);

        parent.appendChild (box);
        this.listen ();
        this.show ();
    }

    /** Draws the knob at the instrument's value and writes its text. */
    show ()
    {
        const value = this.instrument.value (this.parameter.index);
        const position = positionOf (this.parameter, value);
        const angle = startAngle + position * (endAngle - startAngle);
        const { cx, cy, arcRadius } = this.geometry;

        this.valueArc.setAttribute ('d', position > 0.001 ? arcPath (cx, cy, arcRadius, startAngle, angle) : '');
        this.pointer.setAttribute ('transform', `translate(${cx} ${cy}) rotate(${(angle * 180 / Math.PI).toFixed (2)})`);

        const text = this.instrument.valueText (this.parameter.index, value);
        this.valueLabel.textContent = text;
        this.dial.setAttribute ('aria-valuemin', this.parameter.min);
        this.dial.setAttribute ('aria-valuemax', this.parameter.max);
        this.dial.setAttribute ('aria-valuenow', value);
        this.dial.setAttribute ('aria-valuetext', text);
    }

    position ()
    {
        return positionOf (this.parameter, this.instrument.value (this.parameter.index));
    }

    moveTo (position)
    {
        this.turn (valueAt (this.parameter, position));
    }

    listen ()
    {
        const dial = this.dial;
        let drag = null;

        dial.addEventListener ('pointerdown', (event) =>
        {
            if (event.button !== 0)
                return;

            dial.setPointerCapture (event.pointerId);
            dial.classList.add ('dragging');
            drag = { id: event.pointerId, y: event.clientY, position: this.position () };
            event.preventDefault ();
            dial.focus ();
        });

        dial.addEventListener ('pointermove', (event) =>
        {
            if (! drag || event.pointerId !== drag.id)
                return;

            // The stage may be scaled: distances count in the canvas's own pixels.
            const scale = dial.getBoundingClientRect ().height / 86;
            const moved = (drag.y - event.clientY) / scale;
            this.moveTo (drag.position + moved / dragPixelsForWholeRange);
        });

        const end = (event) =>
        {
            if (drag && event.pointerId === drag.id)
            {
                drag = null;
                dial.classList.remove ('dragging');
            }
        };

        dial.addEventListener ('pointerup', end);
        dial.addEventListener ('pointercancel', end);

        dial.addEventListener ('dblclick', () => this.turn (this.parameter.defaultValue));

        dial.addEventListener ('wheel', (event) =>
        {
            event.preventDefault ();
            const notches = Math.sign (-event.deltaY) || Math.sign (event.deltaX);
            this.moveTo (this.position () + notches * 0.02);
        }, { passive: false });

        dial.addEventListener ('keydown', (event) =>
        {
            const steps = { ArrowUp: 0.01, ArrowRight: 0.01, ArrowDown: -0.01, ArrowLeft: -0.01, PageUp: 0.1,
                            PageDown: -0.1 };

            if (event.key in steps)
                this.moveTo (this.position () + steps[event.key]);
            else if (event.key === 'Home')
                this.moveTo (0);
            else if (event.key === 'End')
                this.moveTo (1);
            else
                return;

            event.preventDefault ();
            event.stopPropagation ();
        });
    }
}
