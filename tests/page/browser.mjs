// Starts the system's Chromium headless for the page tests and the page
// benchmark: found as $QD_CHROMIUM, else `chromium` on PATH; nothing is
// downloaded. A fresh profile each time, no background traffic; the sandbox
// is turned off only when running as root, where Chromium refuses it.
import {execFileSync} from 'node:child_process';
import {mkdtempSync, rmSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join} from 'node:path';
import puppeteer from 'puppeteer-core';

export function chromiumPath() {
  if (process.env.QD_CHROMIUM) return process.env.QD_CHROMIUM;
  for (const name of ['chromium', 'chromium-browser']) {
    try {
      return execFileSync('sh', ['-c', 'command -v "$0"', name], {encoding: 'utf8'}).trim();
    } catch {
      // not on PATH; try the next name
    }
  }
  throw new Error('no Chromium found: install it (scripts/install-deps) or set QD_CHROMIUM');
}

export async function launch() {
  const profile = mkdtempSync(join(tmpdir(), 'qd-page-chromium-'));
  const args = [
    '--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', `--user-data-dir=${profile}`,
  ];
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({executablePath: chromiumPath(), headless: true, args, pipe: true});
  const close = browser.close.bind(browser);
  browser.close = async () => {
    try {
      await close();
    } finally {
      rmSync(profile, {recursive: true, force: true});
    }
  };
  return browser;
}
