// bench/page/first-paint.mjs PAGE.html [RUNS]: how soon a dashboard page is
// usable in the system's headless Chromium. For each run, a fresh browser
// opens the file; printed are the first contentful paint, the time until
// the page's script has drawn the summary (the html element's data-drawn)
// and until it has read the detail, all from the start of navigation, and
// then the time to open the results table and the hierarchy (drawn
// lazily), to show a node's details the first time (which makes the index
// of each node's results) and to go from a card's worst result to its node
// and its row, in milliseconds.
//
//   scripts/gen-model 1000000 > big.json
//   build/bin/qd-dashboard run big.json --format csv --html big.html > /dev/null
//   node bench/page/first-paint.mjs big.html 3
import {resolve} from 'node:path';
import {statSync} from 'node:fs';
import {launch} from '../../tests/page/browser.mjs';

const [file, runsArg] = process.argv.slice(2);
if (!file) {
  console.error('usage: node bench/page/first-paint.mjs PAGE.html [RUNS]');
  process.exit(2);
}
const path = resolve(file);
const runs = Number(runsArg || 3);
console.log(`${path}: ${(statSync(path).size / 1e6).toFixed(1)} MB`);

for (let run = 1; run <= runs; ++run) {
  const browser = await launch();
  try {
    const page = await browser.newPage();
    await page.setViewport({width: 1280, height: 1000});
    const started = Date.now();
    await page.goto('file://' + path, {waitUntil: 'load', timeout: 120000});
    await page.waitForSelector('html[data-detail]', {timeout: 120000});
    const drawnWall = Date.now() - started;
    const times = await page.evaluate(async () => {
      const paint = performance.getEntriesByName('first-contentful-paint')[0];
      const drawn = performance.getEntriesByName('qd-drawn')[0];
      const open = async (id, selector) => {
        const t0 = performance.now();
        document.getElementById(id).open = true;
        while (!document.querySelector(selector)) await new Promise((r) => requestAnimationFrame(r));
        return performance.now() - t0;
      };
      const results = await open('results', '#results .result-row');
      const tree = await open('hierarchy', '#hierarchy .tree-row');
      let t0 = performance.now();
      document.querySelector('#hierarchy .tree-row').click();
      const node = performance.now() - t0;
      t0 = performance.now();
      document.querySelector('#metrics .worst-entry').click();
      while (!document.querySelector('#results .result-row.selected')) await new Promise((r) => requestAnimationFrame(r));
      const worst = performance.now() - t0;
      return {
        paint: paint ? paint.startTime : NaN,
        drawn: drawn ? drawn.startTime : NaN,
        results,
        tree,
        node,
        worst,
        detail: performance.getEntriesByName('qd-detail')[0]?.startTime,
      };
    });
    console.log(`run ${run}: first contentful paint ${times.paint.toFixed(0)} ms, summary drawn ` +
      `${times.drawn.toFixed(0)} ms, detail read ${times.detail.toFixed(0)} ms (load, wall: ${drawnWall} ms); ` +
      `then the results table opened in ` +
      `${times.results.toFixed(0)} ms, hierarchy in ${times.tree.toFixed(0)} ms, a node's details in ` +
      `${times.node.toFixed(0)} ms, a worst result's node and row in ${times.worst.toFixed(0)} ms`);
  } finally {
    await browser.close();
  }
}
