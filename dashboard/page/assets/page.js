// The dashboard page's script, entered here. It stands between the page's
// two data blocks: it draws the summary (#page-summary) at once, and the
// detail (#page-detail) once the browser has read it. Long lists (the
// hierarchy, the results, the errors) draw only the rows in view.
import {summary, detailReady} from './shared.js';
import {runPage} from './run.js';
import {historyPage} from './history.js';

if (summary.kind === 'run') runPage();
else if (summary.kind === 'history') historyPage();
// For the tests and the page benchmark: the summary is drawn, and then
// the detail is read.
performance.mark('qd-drawn');
document.documentElement.setAttribute('data-drawn', '');
detailReady.then(() => {
  performance.mark('qd-detail');
  document.documentElement.setAttribute('data-detail', '');
});
