// SPDX-License-Identifier: MIT
// The page of stormap-web in a real browser (Debian's chromium, headless, driven by
// playwright-core): the form filled for the 27 April 2011 outbreak around BHM with watches
// (or, without the shared real data, for the demonstration day around OKC),
// the figure, the legend against stormap's own TORN=, the statistics table, the command line
// shown, the address that reproduces the view, back and forward, the downloads, an error, and
// the page at a phone's width. Screenshots are saved for a person to look at.
//
// Environment: SM_WEB_EXE, SM_STORMAP_EXE, SM_IMPORT_EXE, SM_INSTALLATION (the built default
// installation, for its map files and stations), SM_SHARED_DATA, SM_NODE_MODULES, SM_OUT (where
// the screenshots and downloads go), CHROMIUM (default /usr/bin/chromium).
// Exit status 77: something it needs is missing (the test is skipped and says why).
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const SKIP = 77;
const here = path.dirname(fileURLToPath(import.meta.url));
const env = process.env;

function skip(why) {
  console.log(`SKIP: ${why}`);
  process.exit(SKIP);
}

function need(name) {
  if (!env[name]) skip(`${name} is not set`);
  return env[name];
}

const webExe = need('SM_WEB_EXE');
const stormapExe = need('SM_STORMAP_EXE');
const importExe = need('SM_IMPORT_EXE');
const defaultInstallation = need('SM_INSTALLATION');
const sharedData = need('SM_SHARED_DATA');
const outDir = need('SM_OUT');
const chromiumExe = env.CHROMIUM || '/usr/bin/chromium';
const database = path.join(sharedData, 'spc/database/1950-2022_torn.csv.zip');
if (!fs.existsSync(chromiumExe)) skip(`no chromium at ${chromiumExe} (scripts/install-deps.sh installs it)`);
if (!fs.existsSync(path.join(defaultInstallation, 'STANDARD.STN'))) {
  skip(`the default installation ${defaultInstallation} is not built (cmake --build build --target installation)`);
}
let chromium;
try {
  chromium = createRequire(path.join(need('SM_NODE_MODULES'), 'x.js'))('playwright-core').chromium;
} catch (e) {
  skip(`playwright-core cannot be loaded from ${env.SM_NODE_MODULES}: ${e.message}`);
}

// ----- the installation: the default one's map files and stations, the real tornado record,
// and one tornado watch of the day (a fixture product) ---------------------------------------

const work = fs.mkdtempSync(path.join(os.tmpdir(), 'stormap-web-browser-'));
const inst = path.join(work, 'inst');

function run(program, args, options = {}) {
  const r = spawnSync(program, args, { encoding: 'utf8', cwd: work, ...options });
  if (r.status !== 0) throw new Error(`${program} ${args.join(' ')} failed (${r.status}): ${r.stderr}`);
  return r;
}

fs.cpSync(defaultInstallation, inst, { recursive: true });
// The real record of 27 April 2011 with one tornado watch of the day (a fixture product), or
// the default installation's own demonstration day of made-up reports, watches and an outlook.
const real = fs.existsSync(database);
const DAY = real
  ? { name: 'outbreak', from: ['2011-04-27', '00:00'], to: ['2011-04-27', '23:59'], utcFrom: ['2011-04-27', '06:00'],
      utcTo: ['2011-04-28', '05:59'], station: 'BHM', group: '042711 0000 042711 2359', fewest: 100 }
  : { name: 'demonstration', from: ['2049-05-20', '00:00'], to: ['2049-05-21', '12:00'], utcFrom: ['2049-05-20', '06:00'],
      utcTo: ['2049-05-21', '18:00'], station: 'OKC', group: '052049 0000 052149 1200', fewest: 1 };
if (real) {
  fs.rmSync(path.join(inst, 'data'), { recursive: true, force: true });
  fs.mkdirSync(path.join(inst, 'data'));
  run(importExe, ['reports', '--data', path.join(inst, 'data'), database]);
  run(importExe, ['watches', '--data', path.join(inst, 'data'), '--month', '2011-04', '--stations',
    path.join(inst, 'STANDARD.STN'), path.join(here, 'data/SAW-20110427.txt')]);
} else {
  console.log(`the shared data ${database} is absent: the page is tried on the demonstration day`);
}

// The line the form must build, and what stormap itself says of it.
const LINE = `${DAY.group} ${DAY.station} 3 WT WS TL=000`;
const SECOND_LINE = `${DAY.group} ${DAY.station} 5 WT WS TL=000`;

function totalsOf(line) {
  const print = path.join(work, 'direct.txt');
  run(stormapExe, ['--no-window', '--dir', inst, '--output', path.join(work, 'direct'), '--png', path.join(work, 'direct.png'),
    '--printer', print, '--keys', 'P', '--', line]);
  const text = fs.readFileSync(print, 'latin1');
  const totals = {};
  for (const m of text.matchAll(/([A-Z]+)=\s*(\d+)/g)) totals[m[1]] = Number(m[2]);
  return totals;
}
// What stormap's own export of line holds.
function exportOf(line, extension) {
  const file = path.join(work, 'direct.' + extension);
  run(stormapExe, ['--no-window', '--dir', inst, '--output', path.join(work, 'direct'), '--png', path.join(work, 'direct.png'),
    '--printer', path.join(work, 'direct.txt'), '--export', file, '--', line]);
  return JSON.parse(fs.readFileSync(file, 'utf8'));
}

const direct = totalsOf(LINE);
assert.ok(direct.TORN >= DAY.fewest, `stormap finds the day's tornadoes (TORN=${direct.TORN})`);

// ----- the server ------------------------------------------------------------------------

const server = spawn(webExe, ['--dir', inst, '--port', '0', '--work', work], { stdio: ['ignore', 'pipe', 'inherit'] });
const origin = await new Promise((resolve, reject) => {
  let seen = '';
  server.stdout.on('data', (chunk) => {
    seen += chunk;
    const m = /at (http:\/\/127\.0\.0\.1:\d+)\//.exec(seen);
    if (m) resolve(m[1]);
  });
  server.on('exit', (code) => reject(new Error(`stormap-web ended (${code}) before serving: ${seen}`)));
});

fs.mkdirSync(outDir, { recursive: true });
// A container's small /dev/shm is no place for the browser's shared memory.
const browser = await chromium.launch({ executablePath: chromiumExe, headless: true, args: ['--disable-dev-shm-usage'] });
let failed = false;
try {
  await desktop();
  await phone();
} catch (e) {
  failed = true;
  console.error(e);
} finally {
  await browser.close();
  server.kill('SIGTERM');
  await new Promise((resolve) => server.on('exit', resolve));
  fs.rmSync(work, { recursive: true, force: true });
}
if (failed) process.exit(1);
console.log(`page test passed; screenshots in ${outDir}`);

// ----- the steps -------------------------------------------------------------------------

// Every request of the page goes to stormap-web itself.
function watchRequests(page) {
  const foreign = [];
  page.on('request', (r) => {
    const url = r.url();
    if (!url.startsWith(origin + '/') && !url.startsWith('blob:') && !url.startsWith('data:')) foreign.push(url);
  });
  return foreign;
}

async function shown(page, line) {
  await page.waitForFunction((l) => document.body.dataset.shown === l, line, { timeout: 30000 });
}

async function inSight(page, selector) {
  return page.$eval(selector, (el) => {
    const r = el.getBoundingClientRect();
    return r.bottom > 0 && r.top < window.innerHeight;
  });
}

async function legend(page) {
  return Object.fromEntries(await Promise.all(['torn', 'hail', 'wind', 'fatalities', 'injuries'].map(
    async (k) => [k, Number(await page.textContent('#legend-' + k))])));
}

async function desktop() {
  const context = await browser.newContext({ viewport: { width: 1280, height: 1000 } });
  const page = await context.newPage();
  const foreign = watchRequests(page);
  await page.goto(origin + '/');

  // The form: the period, the station completed from the station file, the scale, watches.
  await page.fill('#begin-date', DAY.from[0]);
  await page.fill('#begin-time', DAY.from[1]);
  await page.fill('#end-date', DAY.to[0]);
  await page.fill('#end-time', DAY.to[1]);
  await page.locator('#station').pressSequentially(DAY.station.slice(0, 2));
  await page.waitForSelector(`#station-list option[value="${DAY.station}"]`, { state: 'attached' });
  await page.locator('#station').pressSequentially(DAY.station.slice(2));
  await page.fill('#scale', '3');
  await page.check('#watch-T');
  await page.check('#watch-S');
  assert.equal(await page.inputValue('#line'), LINE, 'the form builds the line stormap reads');

  // Times given in UTC are the same period moved six hours.
  await page.selectOption('#zone', 'utc');
  await page.fill('#begin-date', DAY.utcFrom[0]);
  await page.fill('#begin-time', DAY.utcFrom[1]);
  await page.fill('#end-date', DAY.utcTo[0]);
  await page.fill('#end-time', DAY.utcTo[1]);
  assert.equal(await page.inputValue('#line'), LINE, 'UTC times become the CST line');
  await page.selectOption('#zone', 'cst');
  await page.fill('#line', LINE);
  await page.dispatchEvent('#line', 'input');

  await page.click('#show');
  await shown(page, LINE);
  const image = await page.$eval('#map', (img) => ({ width: img.naturalWidth, height: img.naturalHeight }));
  assert.ok(image.width >= 640 && image.height >= 480, `a figure is shown (${image.width} x ${image.height})`);
  const first = await legend(page);
  assert.equal(first.torn, direct.TORN, 'the legend counts the tornadoes stormap counts');
  assert.equal(first.fatalities, direct.FATALITIES);
  assert.equal(first.injuries, direct.INJURIES);
  assert.equal(await page.textContent('#shown-line'), LINE, 'the line is shown with the figure');

  // The statistics as an HTML table: the tornado segments' total row adds up to TORN=.
  const tornTable = page.locator('#stats-tables table', { hasText: 'TORNADO SEGMENTS' });
  await tornTable.waitFor();
  const cells = await tornTable.locator('tr').evaluateAll((rows) => rows.map((r) => [...r.cells].map((c) => c.textContent)));
  const header = cells[0];
  const segments = cells.find((r) => /^Torn/i.test(r[0]) || /^Segments?/i.test(r[0])) || cells[1];
  assert.equal(Number(segments[header.indexOf('TOT')]), direct.TORN, 'the table total is the legend total');

  // The address holds the query.
  const address = new URL(page.url());
  assert.equal(address.searchParams.get('line'), LINE);
  await page.screenshot({ path: path.join(outDir, `${DAY.name}-desktop.png`), fullPage: true });

  // The downloads: each of the formats this server makes, the others marked as not made.
  const formats = Object.fromEntries((await (await context.request.get(origin + '/formats')).json()).formats
    .map((f) => [f.name, f.available]));
  const [statsDownload] = await Promise.all([page.waitForEvent('download'), page.click('#download-stats')]);
  const stats = JSON.parse(fs.readFileSync(await statsDownload.path(), 'utf8'));
  assert.equal(stats.totals.TORN, direct.TORN, 'the statistics download holds the same figures');
  for (const [format, starts] of [['svg', '<?xml'], ['pdf', '%PDF'], ['csv', '']]) {
    if (!formats[format]) continue;
    const [download] = await Promise.all([page.waitForEvent('download'), page.click('#download-' + format)]);
    assert.equal(download.suggestedFilename(), `stormap-${DAY.group.slice(0, 6)}-${DAY.station}.${format}`);
    assert.ok(fs.readFileSync(await download.path(), 'latin1').startsWith(starts), `a ${format} download`);
  }
  if (formats.geojson) {
    const [download] = await Promise.all([page.waitForEvent('download'), page.click('#download-geojson')]);
    const saved = path.join(outDir, download.suggestedFilename());
    await download.saveAs(saved);
    const geojson = JSON.parse(fs.readFileSync(saved, 'utf8'));
    assert.equal(geojson.type, 'FeatureCollection');
    console.log(`GeoJSON download: ${geojson.features.length} features`);
    const own = exportOf(LINE, 'geojson');
    assert.equal(geojson.features.length, own.features.length, 'the download holds the features of stormap\'s own export');
    assert.ok(geojson.features.length >= direct.TORN, `the GeoJSON holds the ${direct.TORN} tornadoes`);
  } else {
    assert.equal(await page.getAttribute('#download-geojson', 'aria-disabled'), 'true',
      'a format the server cannot make is offered as unavailable');
    console.log('GeoJSON download: this stormap has no --export; the link is shown as unavailable');
  }

  // A second view, then back and forward through the two.
  await page.fill('#scale', '5');
  await page.click('#show');
  await shown(page, SECOND_LINE);
  assert.equal(new URL(page.url()).searchParams.get('line'), SECOND_LINE);
  await page.goBack();
  await shown(page, LINE);
  assert.equal(await page.inputValue('#scale'), '3', 'back brings the first view\'s form back');
  assert.equal((await legend(page)).torn, direct.TORN);
  await page.goForward();
  await shown(page, SECOND_LINE);
  assert.equal(await page.inputValue('#scale'), '5');
  // Back to the page as it was opened: no view of later ones stays.
  await page.goBack();
  await shown(page, LINE);
  await page.goBack();
  await page.waitForFunction(() => document.body.dataset.shown === undefined);
  assert.equal(new URL(page.url()).search, '');
  assert.ok(await page.isHidden('#figure'));
  assert.ok(await page.isHidden('#statistics'));

  // A link reproduces the view in a fresh page.
  const linked = await context.newPage();
  watchRequests(linked);
  await linked.goto(address.toString());
  await shown(linked, LINE);
  assert.equal(await linked.inputValue('#station'), DAY.station);
  assert.ok(await linked.isChecked('#watch-T'));
  assert.deepEqual(await legend(linked), first, 'the link shows the same figures');

  // What stormap says of a line it reads with a doubt is shown with the map.
  const doubtful = `${DAY.group} ${DAY.station} 3 TL=`;
  await linked.fill('#line', doubtful);
  await linked.dispatchEvent('#line', 'input');
  await linked.click('#show');
  await shown(linked, doubtful);
  assert.match(await linked.textContent('#notes'), /TL= is followed by no number/);

  // An unknown station is said to be unknown.
  await linked.fill('#line', `${DAY.group} QQQ 3`);
  await linked.dispatchEvent('#line', 'input');
  await linked.click('#show');
  await linked.waitForSelector('#error:not([hidden])');
  const error = await linked.textContent('#error');
  assert.match(error, /404/);
  assert.match(error, /QQQ/);
  assert.ok(await inSight(linked, '#error'), 'the error is brought into sight');
  assert.ok(await linked.isHidden('#figure'), 'no figure of an older view stays beside the error');
  await linked.screenshot({ path: path.join(outDir, 'unknown-station.png') });

  assert.deepEqual(foreign, [], 'the page loads nothing from elsewhere');
  await context.close();
}

async function phone() {
  const context = await browser.newContext({ viewport: { width: 390, height: 844 }, deviceScaleFactor: 2, isMobile: true, hasTouch: true });
  const page = await context.newPage();
  await page.goto(`${origin}/?line=${encodeURIComponent(LINE)}`);
  await shown(page, LINE);
  const fit = await page.evaluate(() => ({
    page: document.documentElement.scrollWidth,
    screen: window.innerWidth,
    map: document.getElementById('map').getBoundingClientRect().width,
    form: document.getElementById('query').getBoundingClientRect().width,
  }));
  assert.ok(fit.page <= fit.screen, `nothing is wider than the phone (page ${fit.page}, screen ${fit.screen})`);
  assert.ok(fit.map <= fit.screen && fit.map > fit.screen * 0.8, `the map fills the width (${fit.map} of ${fit.screen})`);
  assert.ok(fit.form <= fit.screen);
  assert.equal((await legend(page)).torn, direct.TORN);
  await page.screenshot({ path: path.join(outDir, `${DAY.name}-phone.png`), fullPage: true });
  // A map asked for with the button, below the form, is brought into sight.
  await page.fill('#scale', '5');
  await page.locator('#show').tap();
  await shown(page, SECOND_LINE);
  assert.ok(await inSight(page, '#map'), 'the new map is in sight');
  await page.screenshot({ path: path.join(outDir, 'phone-after-submit.png') });
  await context.close();
}
