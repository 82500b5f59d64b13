// The page's file server (web/serve.mjs) as a browser meets it: compressed bodies that unpack to
// the files, the right types, validators that make a second visit a row of bodiless 304s, only
// GET and HEAD, and nothing from outside the served folder however the path is spelled.
//   node serve-test.mjs
// Serves a scratch folder of its own on a free port; exits non-zero on the first failed check.

import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { randomBytes } from 'node:crypto';
import { mkdirSync, mkdtempSync, rmSync, symlinkSync, utimesSync, writeFileSync } from 'node:fs';
import { request } from 'node:http';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import { brotliDecompressSync, gunzipSync } from 'node:zlib';

const serverScript = join (dirname (fileURLToPath (import.meta.url)), '..', '..', 'web', 'serve.mjs');

const scratch = mkdtempSync (join (tmpdir (), 'schluerforgel-serve-'));
const site = join (scratch, 'site');
const secretText = 'Geheimnis außerhalb der Seite';
const secretFile = join (scratch, 'secret.txt');

// Text that packs well and bytes that do not, as the page's markup and engine module are.
const script = Buffer.from ('export const burps = [\n' + '    "Rülps", "Bäuerchen",\n'.repeat (400) + '];\n');
const files = {
    'index.html': Buffer.from ('<!doctype html>\n<title>Schlürforgel</title>\n' + '<p>Rülps</p>\n'.repeat (200)),
    'app.js': script,
    'engine/imports.js': Buffer.from ('export const nothing = 0;\n'.repeat (100)),
    'style.css': Buffer.from ('body { margin: 0; }\n'.repeat (300)),
    'schluerforgel.wasm': Buffer.concat ([ Buffer.from ([ 0, 0x61, 0x73, 0x6d, 1, 0, 0, 0 ]), randomBytes (3000), Buffer.alloc (20000, 7) ]),
    'badge.svg': Buffer.from ('<svg xmlns="http://www.w3.org/2000/svg">' + '<g/>'.repeat (500) + '</svg>\n'),
    'picture.png': randomBytes (2000),
};

let server;

function cleanUp ()
{
    server?.kill ();
    rmSync (scratch, { recursive: true, force: true });
}

/** One request with the path sent as written (no normalising), the body as it came over the wire. */
function fetchRaw (address, path, { method = 'GET', headers = {} } = {})
{
    return new Promise ((resolvePromise, reject) =>
    {
        const sent = request ({ host: '127.0.0.1', port: address.port, path, method, headers }, (response) =>
        {
            const chunks = [];
            response.on ('data', (chunk) => chunks.push (chunk));
            response.on ('end', () => resolvePromise ({ status: response.statusCode, headers: response.headers, body: Buffer.concat (chunks) }));
            response.on ('error', reject);
        });
        sent.on ('error', reject);
        sent.end ();
    });
}

function unpack (response)
{
    switch (response.headers['content-encoding'])
    {
        case undefined:
            return response.body;
        case 'gzip':
            return gunzipSync (response.body);
        case 'br':
            return brotliDecompressSync (response.body);
        default:
            throw new Error (`unexpected encoding ${response.headers['content-encoding']}`);
    }
}

async function startServer ()
{
    server = spawn (process.execPath, [ serverScript, site, '0' ], { stdio: [ 'ignore', 'pipe', 'inherit' ] });
    const firstLine = await new Promise ((resolvePromise, reject) =>
    {
        server.on ('exit', (code) => reject (new Error (`server ended with ${code}`)));
        createInterface ({ input: server.stdout }).once ('line', resolvePromise);
    });
    return new URL (firstLine);
}

async function checkTypesAndEncodings (address)
{
    const types = {
        'index.html': 'text/html',
        'app.js': 'text/javascript',
        'engine/imports.js': 'text/javascript',
        'style.css': 'text/css',
        'schluerforgel.wasm': 'application/wasm',
        'badge.svg': 'image/svg+xml',
        'picture.png': 'image/png',
    };

    // What the browser says it accepts, and the encoding that must come back.
    const encodings = [
        [ 'gzip, deflate, br, zstd', 'br' ],
        [ 'gzip, deflate', 'gzip' ],
        [ 'br;q=0, gzip', 'gzip' ],
        [ 'gzip;q=0, br;q=0', undefined ],
        [ 'identity', undefined ],
        [ undefined, undefined ],
    ];

    for (const [ name, type ] of Object.entries (types))
    {
        for (const [ accepted, expected ] of encodings)
        {
            const headers = accepted === undefined ? {} : { 'Accept-Encoding': accepted };
            const response = await fetchRaw (address, '/' + name, { headers });
            const what = `${name} with Accept-Encoding ${accepted}`;

            assert.equal (response.status, 200, what);
            assert.equal (response.headers['content-type'].split (';')[0], type, what);
            assert.equal (Number (response.headers['content-length']), response.body.length, what);
            assert.deepEqual (unpack (response), files[name], what);
            assert.match (response.headers['cache-control'], /no-cache/, what);
            assert.ok (response.headers.etag, what);
            assert.ok (response.headers['last-modified'], what);

            if (name.endsWith ('.png'))
            {
                // Compressing random bytes again only costs time.
                assert.equal (response.headers['content-encoding'], undefined, what);
                continue;
            }
            assert.equal (response.headers['content-encoding'], expected, what);
            assert.match (response.headers.vary ?? '', /accept-encoding/i, what);
            if (expected !== undefined && name !== 'schluerforgel.wasm')
                assert.ok (response.body.length < files[name].length / 4, `${what}: ${response.body.length} bytes`);
        }
    }

    const folder = await fetchRaw (address, '/', { headers: { 'Accept-Encoding': 'gzip' } });
    assert.equal (folder.status, 200);
    assert.deepEqual (unpack (folder), files['index.html'], 'the folder serves its index.html');
    const withQuery = await fetchRaw (address, '/app.js?v=2');
    assert.deepEqual (withQuery.body, files['app.js'], 'a query does not change the file');
}

async function checkRevalidation (address)
{
    const headers = { 'Accept-Encoding': 'gzip, deflate, br' };
    const first = await fetchRaw (address, '/app.js', { headers });
    const etag = first.headers.etag;
    const lastModified = first.headers['last-modified'];

    const again = await fetchRaw (address, '/app.js', { headers: { ...headers, 'If-None-Match': etag } });
    assert.equal (again.status, 304, 'the same ETag: unchanged');
    assert.equal (again.body.length, 0);
    assert.equal (again.headers.etag, etag);

    const otherEncoding = await fetchRaw (address, '/app.js', { headers: { 'Accept-Encoding': 'gzip', 'If-None-Match': etag } });
    assert.equal (otherEncoding.status, 304, 'the same content, asked for in gzip');

    const byDate = await fetchRaw (address, '/app.js', { headers: { ...headers, 'If-Modified-Since': lastModified } });
    assert.equal (byDate.status, 304, 'not modified since Last-Modified');
    assert.equal (byDate.body.length, 0);

    const older = new Date (Date.parse (lastModified) - 60000).toUTCString ();
    const byOlderDate = await fetchRaw (address, '/app.js', { headers: { ...headers, 'If-Modified-Since': older } });
    assert.equal (byOlderDate.status, 200, 'modified since a minute before');

    const otherTag = await fetchRaw (address, '/app.js', { headers: { ...headers, 'If-None-Match': '"somethingelse"' } });
    assert.equal (otherTag.status, 200, 'another ETag: the file');
    assert.deepEqual (unpack (otherTag), files['app.js']);

    const head = await fetchRaw (address, '/app.js', { method: 'HEAD', headers });
    assert.equal (head.status, 200);
    assert.equal (head.body.length, 0, 'HEAD sends no body');
    for (const name of [ 'content-type', 'content-length', 'content-encoding', 'etag', 'last-modified', 'cache-control' ])
        assert.equal (head.headers[name], first.headers[name], `HEAD's ${name}`);

    const headAgain = await fetchRaw (address, '/app.js', { method: 'HEAD', headers: { ...headers, 'If-None-Match': etag } });
    assert.equal (headAgain.status, 304);

    // A rebuilt file: new content, a new tag, and the old tag no longer matches.
    const rebuilt = Buffer.concat ([ script, Buffer.from ('export const more = true;\n') ]);
    writeFileSync (join (site, 'app.js'), rebuilt);
    const later = new Date (Date.parse (lastModified) + 120000);
    utimesSync (join (site, 'app.js'), later, later);

    const changed = await fetchRaw (address, '/app.js', { headers: { ...headers, 'If-None-Match': etag, 'If-Modified-Since': lastModified } });
    assert.equal (changed.status, 200, 'a changed file comes again');
    assert.notEqual (changed.headers.etag, etag);
    assert.deepEqual (unpack (changed), rebuilt);
    files['app.js'] = rebuilt;
}

async function checkRefusals (address)
{
    // Every spelling of a way out of the folder, and absolute paths of the file outside it.
    const ways = [
        '/../secret.txt',
        '/engine/../../secret.txt',
        '/%2e%2e/secret.txt',
        '/%2E%2E%2Fsecret.txt',
        '/engine/%2e%2e%2f%2e%2e%2fsecret.txt',
        '/..%5csecret.txt',
        '/' + secretFile,
        encodeURI (secretFile),
        '/' + encodeURIComponent (secretFile),
        '/escape.txt',
        '/escape/secret.txt',
        '/%00',
        '/%zz',
    ];

    for (const path of ways)
    {
        const response = await fetchRaw (address, path);
        assert.ok ([ 400, 403, 404 ].includes (response.status), `${path}: ${response.status}`);
        assert.ok (! response.body.toString ().includes (secretText), `${path} shows the file outside`);
    }

    for (const method of [ 'POST', 'PUT', 'DELETE', 'OPTIONS', 'PATCH' ])
    {
        const response = await fetchRaw (address, '/index.html', { method });
        assert.equal (response.status, 405, method);
        assert.equal (response.headers.allow, 'GET, HEAD', method);
    }

    const missing = await fetchRaw (address, '/nothing.js');
    assert.equal (missing.status, 404);
}

try
{
    mkdirSync (join (site, 'engine'), { recursive: true });
    for (const [ name, bytes ] of Object.entries (files))
        writeFileSync (join (site, name), bytes);
    writeFileSync (secretFile, secretText);
    // Links inside the folder that lead out of it.
    symlinkSync (secretFile, join (site, 'escape.txt'));
    symlinkSync (scratch, join (site, 'escape'));

    const address = await startServer ();
    assert.equal (address.hostname, 'localhost');

    await checkTypesAndEncodings (address);
    await checkRevalidation (address);
    await checkRefusals (address);
    console.log ('serve: all checks passed');
}
finally
{
    cleanUp ();
}
