// Drawing in SVG: the counter and the knobs make their pictures of elements.

const svgNs = 'http://www.w3.org/2000/svg';

/** An SVG element with its attributes, appended to `parent` when one is given. */
export function element (name, attributes = {}, parent = null)
{
    const node = document.createElementNS (svgNs, name);

    for (const [ key, value ] of Object.entries (attributes))
        node.setAttribute (key, value);

    if (parent)
        parent.appendChild (node);

    return node;
}
