// What the browser tests and the browser benchmark share: a scratch folder of their own, the page
// built into it, a static server on a free port and Debian's Chromium, headless, with a profile in
// the scratch folder. Nothing here downloads a browser.

import { spawn, spawnSync } from 'node:child_process';
import { mkdtempSync, mkdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import puppeteer from 'puppeteer-core';

export const root = resolve (dirname (fileURLToPath (import.meta.url)), '../..');

/** A fresh folder for one run, removed at the end unless SCHLUERFORGEL_KEEP_SCRATCH is set. */
export function makeScratch (name)
{
    const folder = mkdtempSync (join (tmpdir (), `schluerforgel-${name}-`));
    return {
        folder,
        remove: () =>
        {
            if (! process.env.SCHLUERFORGEL_KEEP_SCRATCH)
                rmSync (folder, { recursive: true, force: true });
        },
    };
}

/** Builds the page into `folder` with scripts/web.sh, taking `wasm` when given. */
export function buildPage (folder, wasm = null)
{
    const args = [ join (root, 'scripts/web.sh'), '--build-only', folder ];

    if (wasm)
        args.push ('--wasm', wasm);

    const result = spawnSync ('bash', args, { stdio: 'inherit' });

    if (result.status !== 0)
        throw new Error (`scripts/web.sh failed (${result.status})`);

    return folder;
}

/** Serves a folder on a free port of this machine; resolves to { url, stop }. */
export function serve (folder)
{
    const server = spawn (process.execPath, [ join (root, 'web/serve.mjs'), folder, '0' ],
                          { stdio: [ 'ignore', 'pipe', 'inherit' ] });

    return new Promise ((resolveUrl, reject) =>
    {
        let output = '';
        server.on ('exit', (code) => reject (new Error (`the server stopped (${code})`)));
        server.stdout.on ('data', (data) =>
        {
            output += data;
            const match = output.match (/http:\/\/\S+/);

            if (match)
                resolveUrl ({ url: match[0], stop: () => server.kill () });
        });
    });
}

/** Debian's Chromium, headless, with its profile in the scratch folder. */
export function launchBrowser (scratchFolder, extraArgs = [])
{
    const profile = join (scratchFolder, 'profile');
    mkdirSync (profile, { recursive: true });

    return puppeteer.launch ({
        executablePath: '/usr/bin/chromium',
        headless: true,
        userDataDir: profile,
        args: [ '--no-sandbox', '--autoplay-policy=user-gesture-required', ...extraArgs ],
    });
}

/** Runs an expression in the page the way the page's own scripts run, without counting as a
    click or a key (puppeteer's evaluate does count as one, which would lift the autoplay rule). */
export async function evaluateQuietly (page, expression)
{
    const session = await page.createCDPSession ();
    const { result, exceptionDetails } = await session.send ('Runtime.evaluate', {
        expression, awaitPromise: true, returnByValue: true, userGesture: false });
    await session.detach ();

    if (exceptionDetails)
        throw new Error (exceptionDetails.exception?.description ?? exceptionDetails.text);

    return result.value;
}
