// The history page of a store in a real browser: each metric over the runs
// on axes of whole numbers with its limit, each run's gate verdict, the
// last difference as `diff` prints it, and labels from
// outside shown literally and kept inside their cards at any length.
import {before, describe, test} from 'node:test';
import assert from 'node:assert/strict';
import {readFileSync, rmSync, writeFileSync} from 'node:fs';
import {join} from 'node:path';
import {exampleModel, open, out, run, screenshot, unisolatedDirections, visibleRows} from './pages.mjs';

// The example with one more condition in scale: one more decision, and so
// one more of cyclomatic complexity.
function changedExample() {
  const changed = join(out, 'page-history-model.json');
  const text = readFileSync(exampleModel, 'utf8');
  assert.ok(text.includes('if x > 0 && x < 9'));
  writeFileSync(changed, text.replace('if x > 0 && x < 9', 'if x > 0 && x < 9 && x != 5'));
  return changed;
}

// The full labels of the axes' runs (each label's <title>) and those shown.
const axisLabels = (page) => page.$$eval('#metrics .card', (cards) => cards.map((c) =>
  [...c.querySelectorAll('.run-label')].map((l) => [l.querySelector('title').textContent, l.lastChild.textContent])));

describe('the history page of two stored runs', () => {
  const store = join(out, 'page-history.db');
  const file = join(out, 'history.html');
  // A label is text from outside too.
  const secondLabel = 'second-rev</script><b>bold</b>';
  before(() => {
    rmSync(store, {force: true});
    run(['run', exampleModel, '--store', store, '--label', 'first-rev']);
    run(['run', changedExample(), '--store', store, '--label', secondLabel]);
    run(['report', '--store', store, '--html', file]);
  });

  test('shows both labels and the last difference', async (t) => {
    const page = await open(file, t);
    const text = await page.$eval('main', (e) => e.textContent);
    for (const label of ['first-rev', secondLabel]) assert.ok(text.includes(label), label);
    for (const axis of await axisLabels(page)) assert.deepEqual(axis.map((l) => l[0]), ['first-rev', secondLabel]);
    assert.equal(await page.$$eval('main b, main script', (e) => e.length), 0);
    await page.waitForSelector('#difference .change-row');
    // As `diff` prints them: metric, before, after, delta, for, artifacts.
    assert.deepEqual(await page.$$eval('#difference .head span', (e) => e.map((h) => h.textContent)),
      ['metric', 'before', 'after', 'delta', 'for', 'artifacts']);
    const rows = await visibleRows(page, '#difference .change-row');
    assert.deepEqual(rows.sort(), [
      ['qdcomp.CyclomaticComplexity', '3', '4', '+1', 'scale', ''],
      ['qdcomp.TELVARDecisions', '2', '3', '+1', 'scale', 'scale'],
    ]);
    assert.ok((await page.$eval('#summary', (e) => e.textContent)).includes(`first-rev → ${secondLabel}: 2 rows changed`));
    await screenshot(page, 'history.png');
  });
});

describe('the history page of stored runs of every verdict', () => {
  const store = join(out, 'page-history-three.db');
  const file = join(out, 'history-three.html');
  before(() => {
    rmSync(store, {force: true});
    run(['run', exampleModel, '--store', store, '--label', 'passed']);
    // speed's 4 decisions are above 3.
    run(['run', changedExample(), '--store', store, '--label', 'limited', '--max', 'qdcomp.TELVARDecisions=3'], [3]);
    // The same above the same limit, against the run before as baseline:
    // kept, and so passed.
    run(['run', changedExample(), '--store', store, '--label', 'kept', '--max', 'qdcomp.TELVARDecisions=3',
      '--baseline', 'limited']);
    // Asked for, the gotos' wrapper has no answer for pid: its run raises.
    const model = JSON.parse(readFileSync(exampleModel, 'utf8'));
    model.interpreter['metric.internal.algorithms.GotoCount'] = {};
    const unanswered = join(out, 'page-history-unanswered.json');
    writeFileSync(unanswered, JSON.stringify(model));
    run(['run', unanswered, '--store', store, '--label', 'raised', '--metric', 'qdcomp.QuadrelGotos',
      '--metric', 'qdcomp.TELVARDecisions'], [1]);
    run(['report', '--store', store, '--html', file]);
  });

  test('draws each metric on axes and gives each run its verdict, all open', async (t) => {
    const page = await open(file, t);
    // The runs table is open, one verdict a run.
    await page.waitForSelector('#runs table.runs');
    assert.equal(await page.$eval('#runs', (d) => d.open), true);
    const verdicts = await page.$$eval('#runs tbody tr', (rows) => rows.map((r) =>
      [r.querySelector('.run-label').textContent, r.querySelector('.verdict').className, r.querySelector('.verdict')
        .textContent]));
    assert.deepEqual(verdicts, [
      ['passed', 'ok verdict', 'passed'],
      ['limited', 'bad verdict', 'failed: 1 result above its limit'],
      ['kept', 'ok verdict', 'passed, 1 kept'],
      ['raised', 'bad verdict', '14 runs raised'],
    ]);
    assert.match(await page.$eval('#summary', (e) => e.textContent), /last run: 14 runs raised/);

    // Each chart: a y-axis with ticks from 0 and its name, the runs along
    // the x-axis, the greatest value and the 90th percentile as lines.
    const charts = await page.$$eval('#metrics .card', (cards) => Object.fromEntries(cards.map((c) => [
      c.querySelector('.metric').textContent, {
        ticks: [...c.querySelectorAll('.tick')].map((e) => e.textContent),
        name: c.querySelector('.axis-name')?.textContent,
        runs: [...c.querySelectorAll('.run-label')].map((e) => e.lastChild.textContent),
        lines: c.querySelectorAll('polyline.line').length,
        points: [...c.querySelectorAll('circle.point:not(.p90) title')].map((e) => e.textContent),
        figures: c.querySelector('.figures').textContent,
        limits: [...c.querySelectorAll('.limit-line title')].map((e) => e.textContent),
        limitLabel: c.querySelector('.limit-label')?.textContent ?? null,
      }])));
    const decisions = charts['qdcomp.TELVARDecisions'];
    // Whole numbers only: values are counts.
    assert.deepEqual(decisions.ticks, ['0', '1', '2', '3', '4', '5']);
    // The limit where the runs' violations tell it.
    assert.deepEqual(decisions.limits, ['limited: limit 3', 'kept: limit 3']);
    assert.equal(decisions.limitLabel, 'limit 3');
    assert.equal(decisions.name, 'value');
    assert.deepEqual(decisions.runs, ['passed', 'limited', 'kept', 'raised']);
    assert.equal(decisions.lines, 2);
    assert.deepEqual(decisions.points, [
      'passed: max 4, 90th percentile 4, 5 results',
      'limited: max 4, 90th percentile 4, 5 results',
      'kept: max 4, 90th percentile 4, 5 results',
      'raised: max 4, 90th percentile 4, 5 results',
    ]);
    assert.equal(decisions.figures, 'last run: max 4, 90th percentile 4, 5 results');
    // Breadth: twelve results of 0 to 3 in all runs but the last.
    const breadth = charts['qdcomp.LayerBreadth'];
    assert.equal(breadth.points.length, 3);
    assert.match(breadth.points[0], /^passed: max 3, 90th percentile 3, 12 results$/);
    assert.equal(breadth.figures, 'not in the last run');
    assert.deepEqual([breadth.ticks, breadth.limits], [['0', '1', '2', '3', '4', '5'], []]);
    await screenshot(page, 'history-three.png', {openAll: false});
  });
});

describe('the history page of runs with long labels', () => {
  const store = join(out, 'page-history-long.db');
  const file = join(out, 'history-long.html');
  const labels = Array.from({length: 12}, (_, i) =>
    `release/2026-12-${String(i + 1).padStart(2, '0')}-candidate-build-with-a-long-name`.slice(0, 45));
  // And one far longer, with no place to break; one that turns the text
  // after it right to left.
  labels[6] = 'x'.repeat(600);
  labels[9] = '\u202E' + labels[9].slice(1);
  before(() => {
    rmSync(store, {force: true});
    for (const label of labels) {
      run(['run', exampleModel, '--store', store, '--label', label, '--metric', 'qdcomp.LayerDepth',
        '--metric', 'qdcomp.TELVARDecisions']);
    }
    run(['report', '--store', store, '--html', file]);
  });

  test('keeps every label within its card, shortened, the whole text on hover', async (t) => {
    const page = await open(file, t);
    for (const axis of await axisLabels(page)) {
      assert.deepEqual(axis.map((l) => l[0]), labels);
      // Each shows a part of its label, and the shortened ones still differ.
      for (const [whole, shown] of axis) assert.ok(whole.includes(shown.replace(/^…|…$/g, '')), shown);
      assert.equal(new Set(axis.map((l) => l[1])).size, labels.length);
    }
    // Nothing of a card's drawing reaches out of the card, nor anything of
    // the page out of the page's width.
    const outside = await page.evaluate(() => {
      const found = [];
      for (const card of document.querySelectorAll('#metrics .card')) {
        const box = card.getBoundingClientRect();
        for (const e of card.querySelectorAll('*')) {
          const r = e.getBoundingClientRect();
          if (r.width === 0 && r.height === 0) continue;
          if (r.left < box.left - 0.5 || r.right > box.right + 0.5 || r.top < box.top - 0.5
              || r.bottom > box.bottom + 0.5) {
            found.push(e.tagName + ': ' + e.textContent.slice(0, 30));
          }
        }
      }
      if (document.documentElement.scrollWidth > document.documentElement.clientWidth) found.push('page width');
      return found;
    });
    assert.deepEqual(outside, []);
    assert.deepEqual(await unisolatedDirections(page), []);
    // The runs table wraps the labels in place.
    const cells = await page.$$eval('#runs .run-label', (e) => e.map((c) => c.textContent));
    assert.deepEqual(cells, labels);
    await screenshot(page, 'history-long-labels.png', {openAll: false});
  });
});
