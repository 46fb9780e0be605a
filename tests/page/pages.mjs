// What the browser tests of the dashboard pages share: running the built
// qd-dashboard, one headless Chromium per test file, opening a page so that
// any script error, dialog or request fails the test, and screenshots kept
// under $QD_PAGE_OUT/page-screenshots.
//
// Environment: QD_DASHBOARD (the built qd-dashboard), QD_EXAMPLE_MODEL,
// QD_PAGE_OUT (a folder of the build); QD_CHROMIUM optionally.
import {after, before} from 'node:test';
import assert from 'node:assert/strict';
import {spawnSync} from 'node:child_process';
import {mkdirSync} from 'node:fs';
import {join} from 'node:path';
import {launch} from './browser.mjs';

function required(name) {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set (the tests are run by CTest, which sets it)`);
  return value;
}

export const dashboard = required('QD_DASHBOARD');
export const exampleModel = required('QD_EXAMPLE_MODEL');
export const out = required('QD_PAGE_OUT');
const shots = join(out, 'page-screenshots');
mkdirSync(shots, {recursive: true});

// Runs qd-dashboard; its exit status must be one of `statuses`.
export function run(args, statuses = [0]) {
  const result = spawnSync(dashboard, args, {encoding: 'utf8'});
  assert.ok(statuses.includes(result.status), `qd-dashboard ${args.join(' ')}: status ${result.status}\n${result.stderr}`);
  return result.stdout;
}

let browser;
before(async () => {
  browser = await launch();
});
after(async () => {
  await browser?.close();
});

// Opens `file` and fails the test on any script error, any dialog and any
// request other than the file itself.
export async function open(file, t, viewport = {width: 1280, height: 1000}) {
  const page = await browser.newPage();
  await page.setViewport(viewport);
  const problems = [];
  page.on('pageerror', (e) => problems.push('script error: ' + e.message));
  page.on('dialog', (d) => {
    problems.push('dialog: ' + d.message());
    d.dismiss();
  });
  page.on('request', (r) => {
    if (r.url() !== 'file://' + file) problems.push('request: ' + r.url());
  });
  page.on('console', (m) => {
    if (m.type() === 'error') problems.push('console: ' + m.text());
  });
  await page.goto('file://' + file, {waitUntil: 'load'});
  await page.waitForSelector('html[data-drawn]');
  t.after(async () => {
    await page.close();
    assert.deepEqual(problems, []);
  });
  page.problems = problems;
  return page;
}

export async function openSection(page, id) {
  await page.evaluate((id) => {
    document.getElementById(id).open = true;
  }, id);
  await page.waitForFunction((id) => document.querySelector(`#${id} .viewport .row`), {}, id);
}

// Two frames: what the page does on the next frame is drawn.
export async function settle(page) {
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
}

// Unfolds every node of the tree, one toggle at a time, scrolling so that
// each is drawn; returns the ids in the tree and those marked references.
export async function unfoldAll(page) {
  return page.evaluate(async () => {
    const viewport = document.querySelector('#hierarchy .viewport');
    const frame = () => new Promise((resolve) => requestAnimationFrame(() => resolve()));
    for (let guard = 0; guard < 1000; ++guard) {
      const closed = viewport.querySelector('button.toggle[aria-expanded=false]');
      if (closed) {
        closed.click();
        continue;
      }
      if (viewport.scrollTop + viewport.clientHeight >= viewport.scrollHeight) break;
      viewport.scrollTop += viewport.clientHeight / 2;
      viewport.dispatchEvent(new Event('scroll'));
      await frame();
    }
    const ids = new Set();
    const references = new Set();
    viewport.scrollTop = 0;
    for (;;) {
      viewport.dispatchEvent(new Event('scroll'));
      await frame();
      for (const row of viewport.querySelectorAll('.tree-row')) {
        const id = row.querySelector('.tree-id');
        if (!id) continue;
        ids.add(id.textContent);
        if (row.querySelector('.mark.reference')) references.add(id.textContent);
      }
      if (viewport.scrollTop + viewport.clientHeight >= viewport.scrollHeight) break;
      viewport.scrollTop += viewport.clientHeight / 2;
    }
    viewport.scrollTop = 0;
    viewport.dispatchEvent(new Event('scroll'));
    await frame();
    return {ids: [...ids], references: [...references]};
  });
}

export const visibleRows = (page, selector = '#results .result-row') =>
  page.$$eval(selector, (rows) =>
    rows.map((r) => [...r.querySelectorAll('[role=cell]')].map((c) => c.textContent)));

// The rows of the tree as drawn: [id (or the text of the entry outside the
// hierarchy), the texts of its marks, its classes].
export const treeRows = (page) =>
  page.$$eval('#hierarchy .tree-row', (rows) => rows.map((r) => [
    (r.querySelector('.tree-id') || r.querySelector('.tree-others')).textContent,
    [...r.querySelectorAll('.mark')].map((m) => m.textContent),
    r.className,
  ]));

// The texts on the page that hold a direction control without being the
// whole content of an element that isolates them (or of an SVG text, which
// is laid out on its own).
export const unisolatedDirections = (page) => page.evaluate(() => {
  const found = [];
  const walker = document.createTreeWalker(document.getElementById('page'), NodeFilter.SHOW_TEXT);
  for (let n = walker.nextNode(); n; n = walker.nextNode()) {
    if (!/[\u202A-\u202E\u2066-\u2069]/.test(n.data)) continue;
    const parent = n.parentElement;
    if (parent.namespaceURI === 'http://www.w3.org/2000/svg') {
      if (parent.tagName !== 'text' && parent.tagName !== 'title') found.push(n.data);
      continue;
    }
    if (getComputedStyle(parent).unicodeBidi !== 'isolate' || parent.childNodes.length !== 1) found.push(n.data);
  }
  return found;
});

export async function screenshot(page, name, {openAll = true} = {}) {
  if (openAll) {
    await page.evaluate(() => {
      for (const d of document.querySelectorAll('details')) d.open = true;
    });
  }
  await new Promise((resolve) => setTimeout(resolve, 100));
  await page.screenshot({path: join(shots, name), fullPage: true});
}
