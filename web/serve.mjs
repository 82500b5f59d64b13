// A static file server for the built page, on this machine only:
//   node serve.mjs FOLDER [PORT]
// PORT 0 (the default) takes a free port. The first line printed is the page's address.

import { createReadStream } from 'node:fs';
import { stat } from 'node:fs/promises';
import { createServer } from 'node:http';
import { extname, join, resolve, sep } from 'node:path';

const types = {
    '.html': 'text/html; charset=utf-8',
    '.css': 'text/css; charset=utf-8',
    '.js': 'text/javascript; charset=utf-8',
    '.mjs': 'text/javascript; charset=utf-8',
    '.wasm': 'application/wasm',
    '.svg': 'image/svg+xml',
    '.png': 'image/png',
    '.scl': 'text/plain; charset=utf-8',
    '.kbm': 'text/plain; charset=utf-8',
};

const [ folderArgument, portArgument = '0' ] = process.argv.slice (2);

if (! folderArgument)
{
    console.error ('usage: node serve.mjs FOLDER [PORT]');
    process.exit (2);
}

const root = resolve (folderArgument);

const server = createServer (async (request, response) =>
{
    try
    {
        const path = decodeURIComponent (new URL (request.url, 'http://localhost').pathname);
        let file = resolve (join (root, path));

        if (file !== root && ! file.startsWith (root + sep))
            throw new Error ('outside');

        if ((await stat (file)).isDirectory ())
            file = join (file, 'index.html');

        const info = await stat (file);
        response.writeHead (200, {
            'Content-Type': types[extname (file)] ?? 'application/octet-stream',
            'Content-Length': info.size,
            'Cache-Control': 'no-cache',
        });

        if (request.method === 'HEAD')
            response.end ();
        else
            createReadStream (file).pipe (response);
    }
    catch
    {
        response.writeHead (404, { 'Content-Type': 'text/plain; charset=utf-8' });
        response.end ('Nicht gefunden\n');
    }
});

server.listen (Number (portArgument), '127.0.0.1', () =>
{
    console.log (`http://localhost:${server.address ().port}/`);
});

for (const signal of [ 'SIGINT', 'SIGTERM' ])
    process.on (signal, () => server.close (() => process.exit (0)));
