// The run page of a gated run in a real browser: the verdict and the run it
// was checked against first, each violation's class on the cards, in the
// table and the tree, kept debt apart from what fails, the failing and
// the fixed ones leading to their nodes, and a node's own rows apart from
// those it is part of.
import {before, describe, test} from 'node:test';
import assert from 'node:assert/strict';
import {readFileSync, rmSync, writeFileSync} from 'node:fs';
import {join} from 'node:path';
import {exampleModel, open, out, run, screenshot, settle, treeRows, visibleRows} from './pages.mjs';

// The example with, against it under a limit of 1 decision: valveChart's
// one condition two (new), scale's two three (worse), limit's two cases
// one (fixed); speed's 4 and ctrlChart's 3 as they were (kept).
function changedExample() {
  const changed = join(out, 'page-gate-model.json');
  let text = readFileSync(exampleModel, 'utf8');
  for (const [from, to] of [
    ['if open\\n', 'if open && ready\\n'],
    ['if x > 0 && x < 9', 'if x > 0 && x < 9 && x != 5'],
    ['case 1\\n      out = min(x, obj.hi)\\n    case 2', 'case 1'],
  ]) {
    assert.ok(text.includes(from), from);
    text = text.replace(from, to);
  }
  writeFileSync(changed, text);
  return changed;
}

const decisions = (page) => page.$$eval('#metrics .card', (cards) => {
  const c = cards.find((c) => c.querySelector('.metric').textContent === 'qdcomp.TELVARDecisions');
  return {
    limit: [c.querySelector('.limit').className, c.querySelector('.limit').textContent],
    classes: c.querySelector('.classes').textContent.trim().replace(/\s+/g, ' '),
    worst: [...c.querySelectorAll('.worst-entry')].map((e) =>
      [e.querySelector('.worst-id').textContent, e.querySelector('.mark')?.textContent ?? null, e.className]),
  };
});

describe('the page of a run gated against a stored one', () => {
  const store = join(out, 'page-gate.db');
  const failed = join(out, 'gate-failed.html');
  const passed = join(out, 'gate-passed.html');
  const limit = ['--max', 'qdcomp.TELVARDecisions=1'];
  before(() => {
    rmSync(store, {force: true});
    run(['run', exampleModel, '--store', store, '--label', 'mon', ...limit], [3]);
    const changed = changedExample();
    run(['run', changed, '--store', store, '--label', 'tue', ...limit, '--baseline', 'mon', '--html', failed], [3]);
    run(['run', changed, '--store', store, '--label', 'wed', ...limit, '--baseline', 'tue', '--html', passed]);
  });

  test('opens with the verdict, the baseline run and the count of each class', async (t) => {
    const page = await open(failed, t);
    const gate = await page.evaluate(() => ({
      first: document.querySelector('#page > :not(header)').id,
      verdict: [document.querySelector('#gate-verdict').className, document.querySelector('#gate-verdict').textContent],
      baseline: document.querySelector('#gate-baseline').textContent,
      counts: document.querySelector('#gate-counts').textContent.replace(/\s+/g, ' ').trim(),
      failing: [...document.querySelectorAll('#gate-failing li')].map((e) => e.textContent.replace(/\s+/g, ' ')),
      fixed: [...document.querySelectorAll('#gate-fixed li')].map((e) => e.textContent.replace(/\s+/g, ' ')),
    }));
    assert.equal(gate.first, 'gate');
    assert.deepEqual(gate.verdict, ['gate-verdict bad', 'Gate failed']);
    assert.match(gate.baseline, /^against run 1 \(mon, \d{4}-\d\d-\d\dT[\d:]+Z\)$/);
    assert.equal(gate.counts, 'new 1, worse 1, kept 2, fixed 1');
    assert.deepEqual(gate.failing, [
      'worse qdcomp.TELVARDecisions 3 above 1 (was 2) scale lib/scale.tv',
      'new qdcomp.TELVARDecisions 2 above 1 (was 1) valveChart Valve/Actuator/Logic',
    ]);
    // What the baseline had above its limit and this run has not.
    assert.deepEqual(gate.fixed, ['fixed qdcomp.TELVARDecisions limit was 2 above 1']);
    await screenshot(page, 'run-gate-failed.png');
  });

  test('a failing violation leads to its node and its row', async (t) => {
    const page = await open(failed, t);
    await page.click('#gate-failing li:nth-child(2) button');
    await page.waitForSelector('#hierarchy .tree-row.selected');
    await page.waitForSelector('#results .result-row.selected');
    assert.equal(await page.$eval('#hierarchy .tree-row.selected .tree-id', (e) => e.textContent), 'valveChart');
    const selected = await page.$eval('#results .result-row.selected', (r) =>
      [r.className, [...r.querySelectorAll('[role=cell]')].map((c) => c.textContent)]);
    assert.deepEqual(selected, ['row result-row over selected',
      ['qdcomp.TELVARDecisions', '2 new', 'valveChart', 'valveChart']]);
  });

  test('a fixed violation leads to its node where the model still has it', async (t) => {
    const page = await open(failed, t);
    await page.click('#gate-fixed li button');
    await page.waitForSelector('#hierarchy .tree-row.selected');
    assert.equal(await page.$eval('#hierarchy .tree-row.selected .tree-id', (e) => e.textContent), 'limit');
    assert.match(await page.$eval('#node-own', (e) => e.textContent), /qdcomp\.TELVARDecisions\s*1/);
  });

  test('each violation says its class on its card, its row and its node; kept debt stands apart', async (t) => {
    const page = await open(failed, t);
    assert.deepEqual(await decisions(page), {
      limit: ['bad limit', '4 results above their limit 1'],
      classes: 'new 1 worse 1 kept 2',
      worst: [
        ['speed', 'kept', 'worst-entry kept'],
        ['scale', 'worse', 'worst-entry over'],
        ['ctrlChart', 'kept', 'worst-entry kept'],
        ['valveChart', 'new', 'worst-entry over'],
        ['limit', null, 'worst-entry'],
      ],
    });
    const colour = (selector) => page.$eval(selector, (e) => getComputedStyle(e).color);
    assert.notEqual(await colour('.worst-entry.kept .mark'), await colour('.worst-entry.over .mark'));

    // The count of those above their limit leads to their rows.
    await page.click('#limits');
    await page.waitForFunction(() => document.querySelector('#shown')?.textContent.startsWith('4 of '));
    assert.equal(await page.$eval('#only-over', (e) => e.checked), true);
    const rows = await page.$$eval('#results .result-row', (rows) =>
      rows.map((r) => [r.querySelector('.c-artifacts').textContent, r.querySelector('.c-value').textContent,
        r.classList.contains('kept') ? 'kept' : r.classList.contains('over') ? 'over' : '']));
    assert.deepEqual(rows, [
      ['scale', '3 worse', 'over'],
      ['ctrlChart', '3 kept', 'kept'],
      ['speed', '4 kept', 'kept'],
      ['valveChart', '2 new', 'over'],
    ]);

    await page.waitForSelector('#hierarchy .tree-row');
    await settle(page);
    const tree = await treeRows(page);
    const marks = (id) => tree.find((r) => r[0] === id).slice(1);
    const limitMarks = (id) => marks(id)[0].filter((m) => /limit|debt/.test(m));
    assert.deepEqual(limitMarks('speed'), ['kept debt']);
    assert.match(marks('speed')[1], /\bkept\b/);
    assert.deepEqual(limitMarks('scale'), ['above its limit']);
  });

  test('a node lists its own rows apart from the rows it is part of', async (t) => {
    const page = await open(failed, t);
    await page.waitForSelector('#hierarchy .tree-row');
    await settle(page);
    await page.evaluate(() => [...document.querySelectorAll('#hierarchy .tree-row')]
      .find((r) => r.querySelector('.tree-id').textContent === 'speed').click());
    await page.waitForSelector('#node-own');
    const list = (id) => page.$eval(id, (l) => [...l.children].map((e) => e.textContent.replace(/\s+/g, ' ')));
    // Its breadth is 0; the 2 is its parent pump's, which it is one of.
    assert.deepEqual(await list('#node-own'), ['qdcomp.TELVARDecisions 4 kept', 'qdcomp.TELVAReLOC 10',
      'qdcomp.LayerBreadth 0', 'qdcomp.LayerDepth 3', 'qdcomp.CyclomaticComplexity 5']);
    assert.deepEqual(await list('#node-part-of'), ['qdcomp.LayerBreadth 2']);
  });

  test('passes when all that is above its limit was kept, in the colour of debt', async (t) => {
    const page = await open(passed, t);
    assert.deepEqual(await page.$eval('#gate-verdict', (e) => [e.className, e.textContent]),
      ['gate-verdict ok', 'Gate passed']);
    assert.match(await page.$eval('#gate-baseline', (e) => e.textContent), /^against run 2 \(tue, /);
    assert.equal(await page.$('#gate-failing'), null);
    assert.equal(await page.$('#gate-fixed'), null);
    const card = await decisions(page);
    assert.deepEqual(card.limit, ['debt limit', '4 results above their limit 1']);
    assert.equal(card.classes, 'kept 4');
    await screenshot(page, 'run-gate-passed.png');
  });

  test('a run without a baseline shows no gate', async (t) => {
    const file = join(out, 'gate-none.html');
    run(['run', exampleModel, ...limit, '--html', file], [3]);
    const page = await open(file, t);
    assert.equal(await page.$('#gate'), null);
    assert.equal(await page.$('#metrics .classes'), null);
    assert.ok((await visibleRows(page)).length > 0);
  });
});
