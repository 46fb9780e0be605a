// The dashboard pages in a real browser (the system's headless Chromium):
// what a person sees and can do on them, that they load nothing from
// anywhere, and that a model's texts show as text and never run. A
// screenshot of each page is kept under $QD_PAGE_OUT/page-screenshots.
//
// Environment: QD_DASHBOARD (the built qd-dashboard), QD_EXAMPLE_MODEL,
// QD_PAGE_OUT (a folder of the build); QD_CHROMIUM optionally.
import {after, before, describe, test} from 'node:test';
import assert from 'node:assert/strict';
import {spawnSync} from 'node:child_process';
import {mkdirSync, readFileSync, rmSync, writeFileSync} from 'node:fs';
import {dirname, join} from 'node:path';
import {fileURLToPath} from 'node:url';
import {launch} from './browser.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const dashboard = required('QD_DASHBOARD');
const exampleModel = required('QD_EXAMPLE_MODEL');
const out = required('QD_PAGE_OUT');
const shots = join(out, 'page-screenshots');
mkdirSync(shots, {recursive: true});

function required(name) {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set (the tests are run by CTest, which sets it)`);
  return value;
}

// Runs qd-dashboard; its exit status must be one of `statuses`.
function run(args, statuses = [0]) {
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
async function open(file, t) {
  const page = await browser.newPage();
  await page.setViewport({width: 1280, height: 1000});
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

async function openSection(page, id) {
  await page.evaluate((id) => {
    document.getElementById(id).open = true;
  }, id);
  await page.waitForFunction((id) => document.querySelector(`#${id} .viewport .row`), {}, id);
}

// Unfolds every node of the tree, one toggle at a time, scrolling so that
// each is drawn; returns the ids in the tree and those marked references.
async function unfoldAll(page) {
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

const visibleRows = (page, selector = '#results .result-row') =>
  page.$$eval(selector, (rows) =>
    rows.map((r) => [...r.querySelectorAll('[role=cell]')].map((c) => c.textContent)));

async function screenshot(page, name) {
  await page.evaluate(() => {
    for (const d of document.querySelectorAll('details')) d.open = true;
  });
  await new Promise((resolve) => setTimeout(resolve, 100));
  await page.screenshot({path: join(shots, name), fullPage: true});
}

describe('the run page of the example', () => {
  const file = join(out, 'example.html');
  let expected;
  before(() => {
    run(['run', exampleModel, '--html', file]);
    expected = JSON.parse(run(['run', exampleModel, '--format', 'json']));
  });

  test('shows every metric that ran and every artifact of the model', async (t) => {
    const page = await open(file, t);
    const cards = await page.$$eval('#metrics .card .metric', (m) => m.map((e) => e.textContent));
    const ran = new Set([...expected.results, ...expected.errors].map((r) => r.metric));
    assert.deepEqual(new Set(cards), ran);
    // The example gives rows for all fifteen identifiers.
    const published = run(['list']).trim().split('\n');
    assert.equal(published.length, 15);
    assert.deepEqual(new Set(cards), new Set(published));

    await openSection(page, 'hierarchy');
    const tree = await unfoldAll(page);
    const inTree = new Set(tree.ids);
    const model = JSON.parse(readFileSync(exampleModel, 'utf8'));
    for (const a of model.artifacts) assert.ok(inTree.has(a.id), `artifact ${a.id} is not in the tree`);
    // References are marked as such, and only they.
    assert.deepEqual(new Set(tree.references), new Set(['valveRefA', 'valveRefB']));

    const summary = await page.$eval('#summary', (e) => e.textContent);
    assert.match(summary, new RegExp(`${model.artifacts.length} artifacts`));
    assert.match(summary, new RegExp(`${expected.results.length} results`));
    await screenshot(page, 'run-example.png');
  });

  test('sorting and filtering change the rows shown', async (t) => {
    const page = await open(file, t);
    await openSection(page, 'results');
    const unsorted = await visibleRows(page);
    assert.equal(unsorted[0][0], expected.results[0].metric);

    const values = expected.results.map((r) => r.value).sort((a, b) => a - b);
    await page.click('#results button[data-key=value]');
    let rows = await visibleRows(page);
    assert.equal(Number(rows[0][1]), values[0]);
    assert.deepEqual(rows.map((r) => Number(r[1])), [...rows.map((r) => Number(r[1]))].sort((a, b) => a - b));
    await page.click('#results button[data-key=value]');
    rows = await visibleRows(page);
    assert.equal(Number(rows[0][1]), values[values.length - 1]);

    await page.click('#results button[data-key=metric]');
    rows = await visibleRows(page);
    const metrics = rows.map((r) => r[0]);
    assert.deepEqual(metrics, [...metrics].sort());

    await page.select('#metric-filter', String(await page.$eval('#metric-filter', (s) =>
      [...s.options].find((o) => o.textContent === 'qdcomp.LayerDepth').value)));
    rows = await visibleRows(page);
    const depthRows = expected.results.filter((r) => r.metric === 'qdcomp.LayerDepth');
    assert.equal(rows.length, depthRows.length);
    assert.ok(rows.every((r) => r[0] === 'qdcomp.LayerDepth'));
    assert.match(await page.$eval('#shown', (e) => e.textContent), new RegExp(`^${depthRows.length} of `));

    // The filter applies once typing pauses.
    const withValve = depthRows.filter((r) => r.artifacts.some((a) => a && a.toLowerCase().includes('valve')));
    assert.ok(withValve.length > 0 && withValve.length < depthRows.length);
    await page.type('#artifact-filter', 'valve');
    await page.waitForFunction((n) => document.querySelector('#shown').textContent.startsWith(n + ' of '), {},
      withValve.length);
    rows = await visibleRows(page);
    assert.equal(rows.length, withValve.length);
    assert.ok(rows.every((r) => /valve/i.test(r[2])));

    // A metric card shows that metric's rows.
    await page.click('#metrics .card');
    rows = await visibleRows(page);
    assert.ok(rows.length > 0 && rows.every((r) => r[0] === expected.results[0].metric));
  });

  test('folding a node hides its subtree and unfolding shows it again', async (t) => {
    const page = await open(file, t);
    await openSection(page, 'hierarchy');
    const ids = () => page.$$eval('#hierarchy .tree-id', (e) => e.map((x) => x.textContent));
    const toggleOf = (id) => page.evaluateHandle((id) => [...document.querySelectorAll('#hierarchy .tree-row')]
      .find((r) => r.querySelector('.tree-id')?.textContent === id).querySelector('button.toggle'), id);

    assert.deepEqual(await ids(), ['plant']);
    await (await toggleOf('plant')).click();
    assert.deepEqual(await ids(), ['plant', 'ctrl', 'pump', 'sensor']);
    await (await toggleOf('ctrl')).click();
    assert.deepEqual(await ids(), ['plant', 'ctrl', 'pid', 'ctrlChart', 'note', 'pump', 'sensor']);
    await (await toggleOf('plant')).click();
    assert.deepEqual(await ids(), ['plant']);
    await (await toggleOf('plant')).click();
    assert.deepEqual(await ids(), ['plant', 'ctrl', 'pump', 'sensor']);

    // A node's details: type, address, layers, its code.
    await page.evaluate(() => [...document.querySelectorAll('#hierarchy .tree-row')]
      .find((r) => r.querySelector('.tree-id').textContent === 'pump').click());
    const detail = await page.$eval('#node-detail', (e) => e.textContent);
    assert.match(detail, /qd_subsystem/);
    assert.match(detail, /Plant\/Pump/);
  });
});

describe('a model whose texts are markup', () => {
  const model = join(here, 'hostile.json');
  const file = join(out, 'hostile.html');
  const metrics = ['qdcomp.TELVARDecisions', 'qdcomp.TELVAReLOC', 'qdcomp.LayerDepth', 'qdcomp.LayerBreadth',
    'qdcomp.ComponentInterfaceSignals'];
  before(() => {
    // The wrapper has no recorded answer: its error names a hostile id.
    run(['run', model, '--html', file, ...metrics.flatMap((m) => ['--metric', m])], [1]);
  });

  test('shows its texts literally and runs none of them', async (t) => {
    const page = await open(file, t);
    await openSection(page, 'hierarchy');
    await openSection(page, 'results');
    const description = JSON.parse(readFileSync(model, 'utf8'));
    const inTree = new Set((await unfoldAll(page)).ids);
    for (const a of description.artifacts) assert.ok(inTree.has(a.id), `${a.id} is not shown as it is`);
    assert.ok(inTree.has(description.items[0].id));

    const addresses = await page.$$eval('#hierarchy .tree-address', (e) => e.map((x) => x.textContent));
    for (const a of description.artifacts) assert.ok(addresses.includes(a.address), a.address);

    const f = description.artifacts[2];
    await page.evaluate((id) => [...document.querySelectorAll('#hierarchy .tree-row')]
      .find((r) => r.querySelector('.tree-id').textContent === id).click(), f.id);
    assert.equal(await page.$eval('#node-detail .code', (e) => e.textContent), f.code);

    const error = await page.$eval('#errors .error-row', (r) => r.textContent);
    assert.ok(error.includes(description.artifacts[1].id));

    // Nothing of the model became an element, an attribute or a script.
    const found = await page.evaluate(() => ({
      pwned: typeof window.pwned,
      scripts: document.scripts.length,
      styles: document.querySelectorAll('style').length,
      markup: document.querySelectorAll('main img, main b, main i, main style, main script').length,
      handlers: [...document.querySelectorAll('*')].filter((e) => [...e.attributes]
        .some((a) => a.name.startsWith('on'))).length,
      shown: getComputedStyle(document.body).display,
    }));
    assert.deepEqual(found, {pwned: 'undefined', scripts: 3, styles: 1, markup: 0, handlers: 0, shown: 'block'});
    await page.hover('#hierarchy .tree-row:nth-child(2)');
    assert.equal(await page.evaluate(() => typeof window.pwned), 'undefined');
    assert.equal(await page.title(), 'qd-dashboard: ' + model);
    await screenshot(page, 'run-hostile.png');
  });
});

describe('a run with limits', () => {
  const file = join(out, 'limits.html');
  before(() => {
    // speed has 4 decisions: above 3, the only one.
    run(['run', exampleModel, '--max', 'qdcomp.TELVARDecisions=3', '--html', file], [3]);
  });

  test('shows the results above their limit in red and the others within it', async (t) => {
    const page = await open(file, t);
    assert.equal(await page.$eval('#limits', (e) => [e.className, e.textContent].join(': ')),
      'bad: 1 result above its limit');
    const card = await page.$$eval('#metrics .card', (cards) => cards
      .find((c) => c.querySelector('.metric').textContent === 'qdcomp.TELVARDecisions')
      .querySelector('.limit').textContent);
    assert.equal(card, '1 result above its limit 3');
    await openSection(page, 'results');
    await page.click('#only-over');
    await page.waitForFunction(() => document.querySelector('#shown').textContent.startsWith('1 of '));
    const over = await page.$$eval('#results .result-row', (rows) => rows.map((r) => [r.className, r.textContent]));
    assert.equal(over.length, 1);
    assert.match(over[0][0], /\bover\b/);
    assert.match(over[0][1], /qdcomp\.TELVARDecisions\s*4\s*speed/);
    await screenshot(page, 'run-limits.png');
  });
});

describe('the history page of two stored runs', () => {
  const store = join(out, 'page-history.db');
  const file = join(out, 'history.html');
  // A label is text from outside too.
  const secondLabel = 'second-rev</script><b>bold</b>';
  before(() => {
    rmSync(store, {force: true});
    run(['run', exampleModel, '--store', store, '--label', 'first-rev']);
    // One more condition in scale: one more decision, and so complexity.
    const changed = join(out, 'page-history-model.json');
    const text = readFileSync(exampleModel, 'utf8');
    assert.ok(text.includes('if x > 0 && x < 9'));
    writeFileSync(changed, text.replace('if x > 0 && x < 9', 'if x > 0 && x < 9 && x != 5'));
    run(['run', changed, '--store', store, '--label', secondLabel]);
    run(['report', '--store', store, '--html', file]);
  });

  test('shows both labels and the last difference', async (t) => {
    const page = await open(file, t);
    const text = await page.$eval('main', (e) => e.textContent);
    for (const label of ['first-rev', secondLabel]) assert.ok(text.includes(label), label);
    const axis = await page.$$eval('#metrics .run-label', (e) => e.map((x) => x.textContent));
    assert.ok(axis.includes('first-rev') && axis.includes(secondLabel));
    assert.equal(await page.$$eval('main b, main script', (e) => e.length), 0);
    await page.waitForSelector('#difference .change-row');
    const rows = await visibleRows(page, '#difference .change-row');
    assert.deepEqual(rows.map((r) => [r[0], r[3], r[4]]).sort(), [
      ['qdcomp.CyclomaticComplexity', '3', '4'],
      ['qdcomp.TELVARDecisions', '2', '3'],
    ]);
    assert.ok((await page.$eval('#summary', (e) => e.textContent)).includes(`first-rev → ${secondLabel}: 2 rows changed`));
    await screenshot(page, 'history.png');
  });
});

test('the page is one file: its policy loads nothing and runs no other script', () => {
  const file = join(out, 'policy.html');
  run(['run', exampleModel, '--html', file]);
  const text = readFileSync(file, 'utf8');
  const policy = text.match(/http-equiv="Content-Security-Policy" content="([^"]*)"/)[1];
  assert.match(policy, /default-src 'none'/);
  assert.match(policy, /script-src 'sha256-[A-Za-z0-9+/]+=*'(;|$)/);
  assert.doesNotMatch(text, /\b(src|href)=["']?(https?:)?\/\//);
});
