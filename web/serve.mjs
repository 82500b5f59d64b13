// A static file server for the built page, on this machine only:
//   node serve.mjs FOLDER [PORT]
// PORT 0 (the default) takes a free port. The first line printed is the page's address.
//
// Every file goes out compressed when the browser accepts it (brotli before gzip) and carries an
// ETag made from its content and its Last-Modified time, with "Cache-Control: no-cache": the
// browser keeps what it got and asks again on each visit, and a file that did not change comes
// back as a bodiless 304. Only GET and HEAD, and only files inside FOLDER.

import { createHash } from 'node:crypto';
import { readFile, realpath, stat } from 'node:fs/promises';
import { createServer } from 'node:http';
import { extname, join, resolve, sep } from 'node:path';
import { brotliCompressSync, constants as zlibConstants, gzipSync } from 'node:zlib';

const types = {
    '.html': 'text/html; charset=utf-8',
    '.css': 'text/css; charset=utf-8',
    '.js': 'text/javascript; charset=utf-8',
    '.mjs': 'text/javascript; charset=utf-8',
    '.json': 'application/json',
    '.wasm': 'application/wasm',
    '.svg': 'image/svg+xml',
    '.png': 'image/png',
    '.scl': 'text/plain; charset=utf-8',
    '.kbm': 'text/plain; charset=utf-8',
};

// Pictures in formats that are compressed already gain nothing from another pass.
const alreadyCompressed = new Set ([ '.png' ]);

class Refusal extends Error
{
    constructor (status, text)
    {
        super (text);
        this.status = status;
    }
}

/** The encodings the request accepts, in the order this server prefers them. */
function chooseEncoding (acceptEncoding)
{
    const accepted = new Map ();

    for (const part of (acceptEncoding ?? '').split (','))
    {
        const [ name, ...parameters ] = part.trim ().toLowerCase ().split (';');
        if (! name)
            continue;

        let quality = 1;
        for (const parameter of parameters)
        {
            const [ key, value ] = parameter.trim ().split ('=');
            if (key === 'q')
                quality = Number (value);
        }
        accepted.set (name, Number.isNaN (quality) ? 0 : quality);
    }

    const wanted = (name) => (accepted.get (name) ?? accepted.get ('*') ?? 0) > 0;

    if (wanted ('br'))
        return 'br';
    if (wanted ('gzip') || (accepted.get ('x-gzip') ?? 0) > 0)
        return 'gzip';
    return 'identity';
}

/** One file as served: its bytes, its validators and its compressed forms, made when first asked. */
class ServedFile
{
    constructor (bytes, info, compressible)
    {
        this.bytes = bytes;
        this.size = info.size;
        this.modified = info.mtimeMs;
        this.lastModified = new Date (Math.floor (info.mtimeMs / 1000) * 1000).toUTCString ();
        this.tag = createHash ('sha256').update (bytes).digest ('base64url').slice (0, 27);
        this.compressible = compressible;
        this.encoded = new Map ([ [ 'identity', bytes ] ]);
    }

    /** The ETag of the body in this encoding: the same content, compressed, is another body. */
    etag (encoding)
    {
        return encoding === 'identity' ? `"${this.tag}"` : `"${this.tag}-${encoding}"`;
    }

    /** Whether an If-None-Match names this content in any of its encodings. */
    matches (ifNoneMatch)
    {
        return ifNoneMatch.split (',').some ((entry) =>
        {
            const tag = entry.trim ().replace (/^W\//, '');
            return tag === '*' || tag.replace (/-(br|gzip)"$/, '"') === `"${this.tag}"`;
        });
    }

    body (encoding)
    {
        if (! this.encoded.has (encoding))
        {
            const packed = encoding === 'br'
                               ? brotliCompressSync (this.bytes, {
                                     params: {
                                         [zlibConstants.BROTLI_PARAM_QUALITY]: zlibConstants.BROTLI_MAX_QUALITY,
                                         [zlibConstants.BROTLI_PARAM_SIZE_HINT]: this.size,
                                     },
                                 })
                               : gzipSync (this.bytes, { level: 9 });
            this.encoded.set (encoding, packed);
        }
        return this.encoded.get (encoding);
    }
}

/** A server for the files inside folder (not yet listening). */
function makeServer (folder)
{
    const root = resolve (folder);
    const cache = new Map ();
    let realRoot;

    // The file a request's path names, which must lie inside the folder, links followed.
    async function locate (rawPath)
    {
        let path;
        try
        {
            path = decodeURIComponent (rawPath);
        }
        catch
        {
            throw new Refusal (400, 'Ungültige Adresse');
        }

        if (! path.startsWith ('/') || path.includes ('\0'))
            throw new Refusal (400, 'Ungültige Adresse');

        const inside = (candidate, base) => candidate === base || candidate.startsWith (base + sep);

        let file = resolve (join (root, path));
        if (! inside (file, root))
            throw new Refusal (403, 'Verboten');

        let info;
        try
        {
            info = await stat (file);
            if (info.isDirectory ())
            {
                file = join (file, 'index.html');
                info = await stat (file);
            }
            realRoot ??= await realpath (root);
            if (! inside (await realpath (file), realRoot))
                throw new Refusal (403, 'Verboten');
        }
        catch (error)
        {
            if (error instanceof Refusal)
                throw error;
            throw new Refusal (404, 'Nicht gefunden');
        }

        if (! info.isFile ())
            throw new Refusal (404, 'Nicht gefunden');
        return { file, info };
    }

    async function load (file, info)
    {
        const known = cache.get (file);
        if (known && known.size === info.size && known.modified === info.mtimeMs)
            return known;

        const extension = extname (file);
        const served = new ServedFile (await readFile (file), info, ! alreadyCompressed.has (extension));
        cache.set (file, served);
        return served;
    }

    function refuse (response, status, text, headers = {})
    {
        response.writeHead (status, { 'Content-Type': 'text/plain; charset=utf-8', ...headers });
        response.end (text + '\n');
    }

    return createServer (async (request, response) =>
    {
        try
        {
            if (request.method !== 'GET' && request.method !== 'HEAD')
            {
                refuse (response, 405, 'Nicht erlaubt', { Allow: 'GET, HEAD' });
                return;
            }

            const { file, info } = await locate (request.url.split (/[?#]/, 1)[0]);
            const served = await load (file, info);
            const encoding = served.compressible ? chooseEncoding (request.headers['accept-encoding']) : 'identity';

            const headers = {
                'Content-Type': types[extname (file)] ?? 'application/octet-stream',
                'Cache-Control': 'no-cache',
                ETag: served.etag (encoding),
                'Last-Modified': served.lastModified,
                'X-Content-Type-Options': 'nosniff',
            };
            if (served.compressible)
                headers.Vary = 'Accept-Encoding';

            // The ETag decides when the browser sends one; the date only when it does not.
            const ifNoneMatch = request.headers['if-none-match'];
            const ifModifiedSince = Date.parse (request.headers['if-modified-since'] ?? '');
            const unchanged = ifNoneMatch !== undefined
                                  ? served.matches (ifNoneMatch)
                                  : ! Number.isNaN (ifModifiedSince) && Math.floor (served.modified / 1000) * 1000 <= ifModifiedSince;

            if (unchanged)
            {
                response.writeHead (304, headers);
                response.end ();
                return;
            }

            const body = served.body (encoding);
            if (encoding !== 'identity')
                headers['Content-Encoding'] = encoding;
            headers['Content-Length'] = body.length;

            response.writeHead (200, headers);
            response.end (request.method === 'HEAD' ? undefined : body);
        }
        catch (error)
        {
            if (error instanceof Refusal)
                refuse (response, error.status, error.message);
            else
                refuse (response, 500, 'Interner Fehler');
        }
    });
}

const [ folderArgument, portArgument = '0' ] = process.argv.slice (2);

if (! folderArgument)
{
    console.error ('usage: node serve.mjs FOLDER [PORT]');
    process.exit (2);
}

const server = makeServer (folderArgument);

server.listen (Number (portArgument), '127.0.0.1', () =>
{
    console.log (`http://localhost:${server.address ().port}/`);
});

for (const signal of [ 'SIGINT', 'SIGTERM' ])
    process.on (signal, () => server.close (() => process.exit (0)));
