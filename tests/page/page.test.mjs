// The run page in a real browser (the system's headless Chromium): what a
// person sees and can do on it, that it loads nothing from anywhere, and
// that a model's texts show as text, in their own direction, and never run.
import {before, describe, test} from 'node:test';
import assert from 'node:assert/strict';
import {readFileSync, writeFileSync} from 'node:fs';
import {dirname, join} from 'node:path';
import {fileURLToPath} from 'node:url';
import {exampleModel, open, openSection, out, run, screenshot, settle, treeRows, unfoldAll, unisolatedDirections,
  visibleRows} from './pages.mjs';

const here = dirname(fileURLToPath(import.meta.url));

// The worst result of each metric in `report` (qd-dashboard's JSON): the
// highest value, ties by the model's order of the artifact it is about
// (the first it carries, else the first it was run for).
function worstOf(report, model) {
  const order = new Map([...model.artifacts, ...(model.items || [])].map((a, i) => [a.id, i]));
  const rank = (v) => (Array.isArray(v) ? Math.max(...v) : v);
  const subject = (r) => (r.artifacts.length > 0 ? r.artifacts[0] : r.for[0] ?? null);
  const position = (r) => (subject(r) === null ? Infinity : order.get(subject(r)));
  const worst = new Map();
  for (const r of report.results) {
    const w = worst.get(r.metric);
    if (!w || rank(r.value) > rank(w.value) || (rank(r.value) === rank(w.value) && position(r) < position(w))) {
      worst.set(r.metric, r);
    }
  }
  return new Map([...worst].map(([metric, r]) => [metric, {value: String(r.value), id: subject(r)}]));
}

// The cards' worst entries as drawn: metric -> [[value, id, address], ...].
const worstEntries = (page) => page.$$eval('#metrics .card', (cards) => Object.fromEntries(cards.map((c) => [
  c.querySelector('.metric').textContent,
  [...c.querySelectorAll('.worst-entry')].map((e) => [...e.children].map((x) => x.textContent))])));

describe('the run page of the example', () => {
  const file = join(out, 'example.html');
  let expected;
  let model;
  before(() => {
    // The bundled example, as run without a model.
    run(['run', '--html', file]);
    expected = JSON.parse(run(['run', exampleModel, '--format', 'json']));
    model = JSON.parse(readFileSync(exampleModel, 'utf8'));
  });

  test('shows every metric, every artifact and each metric\'s worst result without a click', async (t) => {
    const page = await open(file, t);
    await page.waitForSelector('#results .result-row');
    await page.waitForSelector('#hierarchy .tree-row');
    await settle(page);
    const cards = await page.$$eval('#metrics .card .metric', (m) => m.map((e) => e.textContent));
    const ran = new Set([...expected.results, ...expected.errors].map((r) => r.metric));
    assert.deepEqual(new Set(cards), ran);
    // The example gives rows for all fifteen identifiers.
    const published = run(['list']).trim().split('\n');
    assert.equal(published.length, 15);
    assert.deepEqual(new Set(cards), new Set(published));

    // Every artifact in the unfolded tree and every result in the table,
    // all drawn, with no scroll bar of their own.
    const rows = await treeRows(page);
    const inTree = new Set(rows.map((r) => r[0]));
    for (const a of model.artifacts) assert.ok(inTree.has(a.id), `artifact ${a.id} is not in the tree`);
    // References are marked as such, and only they.
    const references = new Set(rows.filter((r) => r[1].includes('reference')).map((r) => r[0]));
    assert.deepEqual(references, new Set(['valveRefA', 'valveRefB']));
    assert.equal((await visibleRows(page)).length, expected.results.length);
    for (const id of ['hierarchy', 'results']) {
      assert.ok(await page.$eval(`#${id} .viewport`, (v) => v.scrollHeight <= v.clientHeight), id);
    }

    // Each card names its worst artifact, first of the few it lists.
    const entries = await worstEntries(page);
    for (const [metric, worst] of worstOf(expected, model)) {
      assert.deepEqual(entries[metric][0].slice(0, 2), [worst.value, worst.id], metric);
    }
    const address = new Map(model.artifacts.map((a) => [a.id, a.address]));
    assert.deepEqual(entries['qdcomp.TELVAReLOC'].map((e) => e[1]), ['speed', 'limit', 'scale', 'ctrlChart',
      'valveChart']);
    for (const e of entries['qdcomp.TELVAReLOC']) assert.equal(e[2], address.get(e[1]));
    // Five at most; breadth's ties in the model's order.
    assert.deepEqual(entries['qdcomp.LayerBreadth'].map((e) => e[0] + ' ' + e[1]),
      ['3 plant', '3 ctrl', '2 pid', '2 pump', '2 valve']);

    // Named as the documentation names it, not by where the program found it.
    assert.equal(await page.title(), 'qd-dashboard: examples/plant.json');
    assert.equal(await page.$eval('h1 .model', (e) => e.textContent), 'examples/plant.json');
    const summary = await page.$eval('#summary', (e) => e.textContent);
    assert.match(summary, new RegExp(`${model.artifacts.length} artifacts`));
    assert.match(summary, new RegExp(`${expected.results.length} results`));
    // Identifiers break only after their dots.
    const breaks = await page.$$eval('#metrics .card .metric', (m) => m.map((e) => e.querySelectorAll('wbr').length));
    assert.deepEqual(breaks, cards.map((c) => c.split('.').length - 1));
    await screenshot(page, 'run-example.png');
  });

  test('a worst result leads to its node in the tree and its row in the table', async (t) => {
    const page = await open(file, t);
    await page.waitForSelector('#hierarchy .tree-row');
    // The deepest chain ends at valveChart, under plant ctrl pid valve actuator.
    await page.$$eval('#metrics .card', (cards) => cards
      .find((c) => c.querySelector('.metric').textContent === 'qdcomp.LayerDepth')
      .querySelector('.worst-entry').click());
    await page.waitForSelector('#hierarchy .tree-row.selected');
    await page.waitForSelector('#results .result-row.selected');
    assert.equal(await page.$eval('#hierarchy .tree-row.selected .tree-id', (e) => e.textContent), 'valveChart');
    assert.match(await page.$eval('#node-detail', (e) => e.textContent), /Valve\/Actuator\/Logic/);
    const selected = await page.$eval('#results .result-row.selected', (r) =>
      [...r.querySelectorAll('[role=cell]')].map((c) => c.textContent));
    assert.deepEqual(selected, ['qdcomp.LayerDepth', '6', 'valveChart plant ctrl pid valve actuator', 'plant']);
    // The table shows that metric, highest first.
    const rows = await visibleRows(page);
    assert.ok(rows.every((r) => r[0] === 'qdcomp.LayerDepth'));
    assert.deepEqual(rows.map((r) => r[1]), ['6', '5', '4', '3', '3', '2']);
  });

  test('sorting and filtering change the rows shown', async (t) => {
    const page = await open(file, t);
    await openSection(page, 'results');
    const unsorted = await visibleRows(page);
    assert.equal(unsorted[0][0], expected.results[0].metric);

    // By value: highest first within each metric, the metrics in the
    // cards' order; again: lowest first.
    const cardOrder = [...new Set(expected.results.map((r) => r.metric))];
    const byValue = (direction) => cardOrder.flatMap((metric) => expected.results
      .filter((r) => r.metric === metric).map((r) => [metric, String(r.value)])
      .sort((a, b) => direction * (Number(a[1]) - Number(b[1]))));
    await page.click('#results button[data-key=value]');
    let rows = await visibleRows(page);
    assert.deepEqual(rows.map((r) => [r[0], r[1]]), byValue(-1));
    await page.click('#results button[data-key=value]');
    rows = await visibleRows(page);
    assert.deepEqual(rows.map((r) => [r[0], r[1]]), byValue(1));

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

    // A metric card's name shows that metric's rows.
    await page.click('#metrics .card .show');
    rows = await visibleRows(page);
    assert.ok(rows.length > 0 && rows.every((r) => r[0] === expected.results[0].metric));
  });

  test('folding a node hides its subtree and unfolding shows it again', async (t) => {
    const page = await open(file, t);
    await page.waitForSelector('#hierarchy .tree-row');
    await settle(page);
    const ids = () => page.$$eval('#hierarchy .tree-id', (e) => e.map((x) => x.textContent));
    const toggleOf = (id) => page.evaluateHandle((id) => [...document.querySelectorAll('#hierarchy .tree-row')]
      .find((r) => r.querySelector('.tree-id')?.textContent === id).querySelector('button.toggle'), id);

    await (await toggleOf('plant')).click();
    assert.deepEqual(await ids(), ['plant', 'file', 'lib']);
    await (await toggleOf('plant')).click();
    assert.deepEqual(await ids(), ['plant', 'ctrl', 'pump', 'sensor', 'file', 'lib']);
    await (await toggleOf('ctrl')).click();
    assert.deepEqual(await ids(), ['plant', 'ctrl', 'pid', 'ctrlChart', 'note', 'pump', 'sensor', 'file', 'lib']);
    await (await toggleOf('plant')).click();
    assert.deepEqual(await ids(), ['plant', 'file', 'lib']);

    // A node's details: type, address, layers, its results, its code.
    await (await toggleOf('plant')).click();
    await page.evaluate(() => [...document.querySelectorAll('#hierarchy .tree-row')]
      .find((r) => r.querySelector('.tree-id')?.textContent === 'pump').click());
    const detail = await page.$eval('#node-detail', (e) => e.textContent);
    assert.match(detail, /qd_subsystem/);
    assert.match(detail, /Plant\/Pump/);
    assert.match(detail, /qdcomp\.InterfacePorts\s*3/);
    assert.match(detail, /Show all \d+ results that name it/);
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
      .find((r) => r.querySelector('.tree-id')?.textContent === id).click(), f.id);
    assert.equal(await page.$eval('#node-detail .code', (e) => e.textContent), f.code);

    const error = await page.$eval('#errors .error-row', (r) => r.textContent);
    assert.ok(error.includes(description.artifacts[1].id));
    // The tree marks the node whose run raised, and what holds it.
    const marked = await treeRows(page);
    assert.ok(marked.some((r) => r[0] === description.artifacts[1].id && r[1].includes('error')));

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

describe('a model whose texts change direction', () => {
  const model = join(out, 'page-bidi.json');
  const file = join(out, 'bidi.html');
  // U+202E turns all that follows it right to left, up to the end of its
  // paragraph or of the element that isolates it; U+2067 opens an isolate
  // that is never closed.
  const turned = '\u202Ecba.tv';
  const isolate = 'x\u2067y';
  before(() => {
    writeFileSync(model, JSON.stringify({
      format: 'qd-model',
      version: 1,
      artifacts: [
        {id: 'root', type: 'qd_model', address: 'R\u202Eoot'},
        {id: turned, type: 'qd_subsystem', address: 'R/\u202Ebus'},
        {id: isolate, type: 'qd_subsystem', address: 'R/\u2067i'},
      ],
      relationships: [{source: 'root', destination: turned}, {source: 'root', destination: isolate}],
    }));
    run(['run', model, '--html', file, '--metric', 'qdcomp.LayerDepth', '--metric', 'qdcomp.LayerBreadth']);
  });

  test('isolates every text of the model and shows it as it is', async (t) => {
    const page = await open(file, t);
    await page.waitForSelector('#results .result-row');
    await page.waitForSelector('#hierarchy .tree-row');
    await settle(page);
    // Every text holding a direction control is the whole content of an
    // element that isolates it.
    const loose = await unisolatedDirections(page);
    assert.deepEqual(loose, []);
    // The ids of a row follow each other left to right whatever they hold:
    // the breadth row of root lists root, then the two others.
    const boxes = await page.$$eval('#results .result-row', (rows) => {
      const row = rows.find((r) => r.querySelector('.c-metric').textContent === 'qdcomp.LayerBreadth'
        && r.querySelector('.c-value').textContent === '2');
      return [...row.querySelectorAll('.c-artifacts bdi')].map((b) => {
        const box = b.getBoundingClientRect();
        return [b.textContent, box.left, box.right];
      });
    });
    assert.deepEqual(boxes.map((b) => b[0]), ['root', turned, isolate]);
    for (let i = 1; i < boxes.length; ++i) assert.ok(boxes[i][1] >= boxes[i - 1][2], JSON.stringify(boxes));
    const ids = (await treeRows(page)).map((r) => r[0]);
    assert.deepEqual(ids, ['root', turned, isolate]);
    await screenshot(page, 'run-bidi.png');
  });
});

describe('a run with limits', () => {
  const file = join(out, 'limits.html');
  before(() => {
    // speed has 4 decisions: above 3, the only one.
    run(['run', exampleModel, '--max', 'qdcomp.TELVARDecisions=3', '--html', file], [3]);
  });

  test('shows the results above their limit in red, in the table, the tree and the chart', async (t) => {
    const page = await open(file, t);
    assert.equal(await page.$eval('#limits', (e) => [e.className, e.textContent].join(': ')),
      'bad: 1 result above its limit');
    const card = await page.$$eval('#metrics .card', (cards) => {
      const c = cards.find((c) => c.querySelector('.metric').textContent === 'qdcomp.TELVARDecisions');
      return {
        limit: c.querySelector('.limit').textContent,
        line: c.querySelectorAll('.chart .limit-line').length,
        lineLabel: c.querySelector('.chart .limit-label').textContent,
        over: [...c.querySelectorAll('.chart .bar.over')].map((b) => b.querySelector('title').textContent),
        worst: c.querySelector('.worst-entry').className,
      };
    });
    assert.deepEqual(card, {limit: '1 result above its limit 3', line: 1, lineLabel: 'limit 3',
      over: ['4: 1 result'], worst: 'worst-entry over'});

    await page.waitForSelector('#hierarchy .tree-row');
    await settle(page);
    // The node itself, wherever it stands; folded, each node above it.
    let rows = await treeRows(page);
    const speed = rows.filter((r) => r[0] === 'speed');
    assert.equal(speed.length, 2);
    for (const r of speed) {
      assert.ok(r[1].includes('above its limit'));
      assert.match(r[2], /\bover\b/);
    }
    await page.evaluate(() => [...document.querySelectorAll('#hierarchy .tree-row')]
      .find((r) => r.querySelector('.tree-id')?.textContent === 'plant').querySelector('button.toggle').click());
    rows = await treeRows(page);
    assert.deepEqual(rows.find((r) => r[0] === 'plant')[1], ['below: above a limit']);
    assert.ok(!rows.some((r) => r[0] === 'speed'));

    await page.click('#only-over');
    await page.waitForFunction(() => document.querySelector('#shown').textContent.startsWith('1 of '));
    const over = await page.$$eval('#results .result-row', (rows) => rows.map((r) => [r.className, r.textContent]));
    assert.equal(over.length, 1);
    assert.match(over[0][0], /\bover\b/);
    assert.match(over[0][1], /qdcomp\.TELVARDecisions\s*4\s*speed/);
    await screenshot(page, 'run-limits.png');
  });

  test('says "their" of more than one result', async (t) => {
    const file = join(out, 'limits-two.html');
    run(['run', exampleModel, '--max', 'qdcomp.TELVARDecisions=2', '--html', file], [3]);
    const page = await open(file, t);
    assert.equal(await page.$eval('#limits', (e) => e.textContent), '2 results above their limit');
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
