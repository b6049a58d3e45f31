// SPDX-License-Identifier: MIT
// The page of stormap-web in a real browser (Debian's chromium, headless, driven by
// playwright-core): the first view, the form filled for the 27 April 2011 outbreak around BHM
// with watches (or, without the shared real data, for the demonstration day around OKC), the
// interactive map against stormap's own export of the same run (features by kind, a clicked
// report's attributes), the table of events and the verification against the export, the
// statistics, fields checked as typed, an unknown station, back and forward, the downloads of
// every layer, a point's history of OKC against an independent selection from the records,
// the page at a phone's width, no request to any other host, and axe-core's accessibility
// check. Screenshots are saved for a person to look at.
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
// How long a wait of the page may take (milliseconds): generous, as each ends as soon as what it
// waits for is there.
const WAIT = 180000;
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
let axeSource;
try {
  const required = createRequire(path.join(need('SM_NODE_MODULES'), 'x.js'));
  chromium = required('playwright-core').chromium;
  axeSource = fs.readFileSync(required.resolve('axe-core/axe.min.js'), 'utf8');
} catch (e) {
  skip(`playwright-core or axe-core cannot be loaded from ${env.SM_NODE_MODULES}: ${e.message}`);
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
// What stormap's own export of line holds: every layer of its GeoJSON export by name.
function exportOf(line) {
  const dir = fs.mkdtempSync(path.join(work, 'export-'));
  run(stormapExe, ['--no-window', '--dir', inst, '--output', path.join(dir, 'out'), '--png', path.join(dir, 'direct.png'),
    '--printer', path.join(dir, 'direct.txt'), '--export', path.join(dir, 'day.geojson'), '--', line]);
  const layers = {};
  for (const name of fs.readdirSync(dir)) {
    const m = /^day(?:_(.+))?\.geojson$/.exec(name);
    if (m) layers[m[1] || 'reports'] = JSON.parse(fs.readFileSync(path.join(dir, name), 'utf8'));
  }
  return layers;
}

const direct = totalsOf(LINE);
assert.ok(direct.TORN >= DAY.fewest, `stormap finds the day's tornadoes (TORN=${direct.TORN})`);

// ----- the server ------------------------------------------------------------------------

// The runs' time limit is generous: on a loaded machine a run of the real record may take
// longer than a server's default allows, and what is tried here is the page.
const server = spawn(webExe, ['--dir', inst, '--port', '0', '--work', work, '--time-limit', '300'],
  { stdio: ['ignore', 'pipe', 'inherit'] });
const exported = exportOf(LINE);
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
  await firstView();
  await tracksAndPoints();
  await desktop();
  await history();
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

// A browser context whose every wait (navigation, clicks, waiting for a selector) may take WAIT.
async function newContext(options) {
  const context = await browser.newContext(options);
  context.setDefaultTimeout(WAIT);
  context.setDefaultNavigationTimeout(WAIT);
  return context;
}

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
  await page.waitForFunction((l) => document.body.dataset.shown === l, line, { timeout: WAIT });
}

async function inSight(page, selector) {
  return page.$eval(selector, (el) => {
    const r = el.getBoundingClientRect();
    return r.bottom > 0 && r.top < window.innerHeight;
  });
}

async function legend(page) {
  return Object.fromEntries(await Promise.all(['torn', 'tornadoes', 'hail', 'wind', 'fatalities', 'injuries'].map(
    async (k) => [k, Number(await page.textContent('#legend-' + k))])));
}

// axe-core in the page: no serious or critical violation of the rules it checks.
async function accessible(page, what) {
  // Evaluated by the driver: the page's own policy lets no inline script in.
  await page.evaluate(axeSource);
  const result = await page.evaluate(async () => {
    const r = await window.axe.run(document, { resultTypes: ['violations'] });
    return r.violations.map((v) => ({ id: v.id, impact: v.impact, help: v.help, nodes: v.nodes.slice(0, 3).map((n) => n.target.join(' ')) }));
  });
  const bad = result.filter((v) => v.impact === 'serious' || v.impact === 'critical');
  for (const v of result) console.log(`axe (${what}): ${v.impact} ${v.id}: ${v.help} at ${v.nodes.join(', ')}`);
  assert.deepEqual(bad, [], `axe-core finds no serious or critical violation (${what})`);
}

function kindOf(p) { return p.kind === 'hail' ? 'hail' : p.kind === 'wind' ? 'wind' : 'tornado'; }
function byKind(features) {
  const out = { tornado: 0, hail: 0, wind: 0 };
  for (const f of features) out[kindOf(f.properties)] += 1;
  return out;
}
function when(iso) { return (/^(\d{4}-\d{2}-\d{2})T(\d{2}:\d{2})/.exec(iso || '') || []).slice(1).join(' '); }

// The first view: the installation's latest day with reports, drawn at once.
async function firstView() {
  const context = await newContext({ viewport: { width: 1280, height: 1000 } });
  const page = await context.newPage();
  const foreign = watchRequests(page);
  const start = await (await context.request.get(origin + '/start')).json();
  await page.goto(origin + '/');
  await shown(page, start.line);
  assert.ok(await page.isVisible('#first-view'), 'the page says what it shows');
  assert.equal(await page.inputValue('#line'), start.line, 'the form holds the line of the first view');
  assert.ok((await page.inputValue('#begin-date')) !== '', 'the dates are filled');
  assert.ok(await page.evaluate(() => StormapExplore.counts().tornado + StormapExplore.counts().hail + StormapExplore.counts().wind > 0),
    'the first view shows reports');
  await page.screenshot({ path: path.join(outDir, 'first-view.png') });
  assert.deepEqual(foreign, [], 'the page loads nothing from elsewhere');
  await context.close();
}

// A day of tornado segments with tracks and of single points: each drawn from its own layer of
// the export, a track as a line, a point as a point.
async function tracksAndPoints() {
  if (!real) return;
  const line = '060508 0000 060508 2359 STL 10';
  const layers = exportOf(line);
  const points = layers.tornado_points.features.length, tracks = layers.tornado_segments.features.length;
  assert.ok(points > 0 && tracks > 0, `5 June 2008 has tornado segments of both kinds (${tracks} tracks, ${points} points)`);
  const context = await newContext({ viewport: { width: 1280, height: 1000 } });
  const page = await context.newPage();
  await page.goto(`${origin}/?line=${encodeURIComponent(line)}`);
  await shown(page, line);
  assert.deepEqual(await page.evaluate(() => StormapExplore.counts().tornado), byKind(layers.reports.features).tornado,
    'every tornado segment of the run is on the map');
  assert.equal(await page.locator('#map-view path.report.tornado.track').count(), tracks, 'the tracks as lines');
  assert.equal(await page.locator('#map-view path.report.tornado.point').count(), points, 'the single points as points');
  await context.close();
}

async function desktop() {
  const context = await newContext({ viewport: { width: 1280, height: 1000 } });
  const page = await context.newPage();
  const foreign = watchRequests(page);
  await page.goto(origin + '/');
  await page.waitForFunction(() => document.body.dataset.shown !== undefined, null, { timeout: WAIT });

  // The form: the period, the station completed from the station file with its name, the scale, watches.
  await page.fill('#begin-date', DAY.from[0]);
  await page.fill('#begin-time', DAY.from[1]);
  await page.fill('#end-date', DAY.to[0]);
  await page.fill('#end-time', DAY.to[1]);
  await page.fill('#station', '');
  await page.locator('#station').pressSequentially(DAY.station.slice(0, 2));
  await page.waitForSelector(`#station-list option[value="${DAY.station}"]`, { state: 'attached' });
  await page.locator('#station').pressSequentially(DAY.station.slice(2));
  await page.waitForFunction(() => document.getElementById('station-name').textContent !== '');
  assert.match(await page.textContent('#station-name'), /Birmingham|Oklahoma City/, 'the station is named');
  await page.fill('#scale', '3');
  await page.fill('#outlook', '');
  await page.check('#watch-T');
  await page.check('#watch-S');
  await page.fill('#extra', '');
  await page.dispatchEvent('#extra', 'input');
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
  const first = await legend(page);
  assert.equal(first.torn, direct.TORN, 'the legend counts the tornado segments stormap counts');
  assert.equal(first.tornadoes, exported.tornadoes.features.length, 'and the whole tornadoes of the export beside them');
  assert.equal(first.fatalities, direct.FATALITIES);
  assert.equal(first.injuries, direct.INJURIES);
  assert.equal(await page.textContent('#shown-line'), LINE, 'the line is shown with the map');

  // The map holds what stormap's own export of the same run holds, kind by kind.
  const reports = exported.reports.features;
  const onMap = await page.evaluate(() => StormapExplore.counts());
  assert.deepEqual({ tornado: onMap.tornado, hail: onMap.hail, wind: onMap.wind }, byKind(reports), 'the map\'s reports are the export\'s');
  assert.equal(onMap.watches, (exported.watches || { features: [] }).features.length, 'the map\'s watches are the export\'s');
  assert.equal(onMap.watchBoxes, (exported.watch_boxes || { features: [] }).features.length, 'and their drawn boxes');
  assert.equal(onMap.outlook, (exported.outlook_areas || { features: [] }).features.filter((f) => f.geometry).length,
    'the map\'s outlook areas are the export\'s');
  // A watch is drawn by its product's polygon, corner for corner.
  for (const w of (exported.watches || { features: [] }).features) {
    const drawn = await page.evaluate((n) => {
      const found = [];
      StormapExplore.map.eachLayer((l) => {
        if (l.feature && l.feature.properties && l.feature.properties.number === n && l.feature.properties.area !== undefined) {
          found.push(l.getLatLngs().flat(2).map((c) => [c.lng, c.lat]));
        }
      });
      return found;
    }, w.properties.number);
    assert.equal(drawn.length, 1, `watch ${w.properties.number} is drawn once`);
    assert.deepEqual(drawn[0], w.geometry.coordinates[0].slice(0, -1), `watch ${w.properties.number} by its polygon`);
  }
  assert.equal(await page.locator('#map-view path.report').count(), reports.length, 'every report is drawn on the map');
  console.log(`map: ${JSON.stringify(onMap)}`);

  // A click on the tornado with the most injuries shows its attributes, as the export gives them.
  const worst = reports.filter((f) => kindOf(f.properties) === 'tornado')
    .sort((a, b) => b.properties.injuries - a.properties.injuries || a.properties.run_order - b.properties.run_order)[0].properties;
  await page.evaluate((order) => {
    const layer = document.querySelector(`#map-view path.r${order}`);
    layer.scrollIntoView({ block: 'center' });
  }, worst.run_order);
  // One step closer; the click waits until the map has come to rest at the new zoom.
  await page.evaluate(() => new Promise((resolve) => {
    const map = StormapExplore.map;
    if (map.getZoom() >= map.getMaxZoom()) return resolve();
    map.once('moveend', () => resolve());
    map.setZoom(map.getZoom() + 1);
  }));
  await page.locator(`#map-view path.r${worst.run_order}`).click({ force: true });
  const popup = page.locator('.leaflet-popup-content');
  await popup.waitFor();
  const attributes = await popup.locator('dt').evaluateAll((dts) => Object.fromEntries(dts.map((dt) => [dt.textContent, dt.nextElementSibling.textContent])));
  assert.equal(attributes['Time (CST)'], when(worst.time_cst), 'the clicked tornado\'s time');
  assert.equal(attributes['Time (UTC)'], when(worst.time_utc));
  assert.equal(attributes['Injuries'], String(worst.injuries));
  assert.equal(attributes['Fatalities'], String(worst.fatalities));
  if (worst.om !== null) assert.equal(attributes['Database number'], String(worst.om));
  // The rating on the scale of the day, and the database's own values, as the segment's layer gives them.
  const segment = [...exported.tornado_segments.features, ...exported.tornado_points.features]
    .find((f) => f.properties.run_order === worst.run_order).properties;
  assert.equal(attributes['Rating'], segment.label);
  if (real) assert.match(segment.label, /^EF[0-5]$/, 'a tornado of 2011 is rated on the Enhanced Fujita scale');
  const figure = new Intl.NumberFormat('en-US', { maximumFractionDigits: 2 });
  if (segment.len_mi !== null) assert.equal(attributes['Length'], `${figure.format(segment.len_mi)} mi`);
  if (segment.wid_yd !== null) assert.equal(attributes['Width'], `${figure.format(segment.wid_yd)} yd`);
  if (segment.loss_usd !== null) assert.equal(attributes['Property loss'], `$${figure.format(segment.loss_usd)}`);
  if (segment.tornado_id !== null) assert.equal(attributes['Tornado'], segment.tornado_id);
  if (worst.outlook) assert.equal(attributes['Outlook category'], worst.outlook);
  // The watches in force, "none" for a report in no watch.
  const watchWords = (p) => (p.watches === undefined ? '' : p.watches === null ? 'none' : String(p.watches).split(',').join(', '));
  assert.equal(attributes['Watches in force'], watchWords(worst) || undefined);
  console.log(`clicked tornado #${worst.run_order}: ${JSON.stringify(attributes)}`);
  // The popup has faded in before the picture is taken.
  await page.waitForFunction(() => getComputedStyle(document.querySelector('.leaflet-popup')).opacity === '1');
  // The table marks the same report.
  assert.equal(await page.getAttribute('#events tbody tr.chosen', 'data-order'), String(worst.run_order), 'the map\'s choice is marked in the table');
  await page.screenshot({ path: path.join(outDir, `${DAY.name}-clicked-tornado.png`) });
  await page.screenshot({ path: path.join(outDir, `${DAY.name}-desktop.png`), fullPage: true });

  // The table of events: a row per report of the export, in the run's order, with its values.
  const tableRows = async () => page.locator('#events tbody tr').evaluateAll((trs) => trs.map((tr) => [...tr.cells].map((c) => c.textContent)));
  const rows = await tableRows();
  assert.equal(rows.length, reports.length, 'a row per report');
  const header = await page.locator('#events thead th').evaluateAll((ths) => ths.map((th) => th.textContent));
  const col = (name) => header.indexOf(name);
  reports.forEach((f, i) => {
    const p = f.properties;
    assert.equal(rows[i][col('#')], String(p.run_order));
    assert.equal(rows[i][col('Time (CST)')], when(p.time_cst));
    assert.equal(rows[i][col('Time (UTC)')], when(p.time_utc));
    assert.equal(rows[i][col('State')], p.state || '');
    assert.equal(rows[i][col('Fatalities')], String(p.fatalities));
    assert.equal(rows[i][col('Injuries')], String(p.injuries));
    assert.equal(rows[i][col('Database number')], p.om === null ? '' : String(p.om));
    assert.equal(rows[i][col('Outlook')], p.outlook || '');
    assert.equal(rows[i][col('Tornado')], p.tornado_id || '');
    assert.equal(rows[i][col('Watches')], watchWords(p));
  });
  // The whole tornadoes beside the segments.
  assert.match(await page.textContent('#events-count'),
    new RegExp(`${byKind(reports).tornado} tornado segments? of ${exported.tornadoes.features.length} tornado`));
  // Sorted by injuries, most first.
  await page.click('#events thead th[data-key="injuries"] button');
  const sorted = await tableRows();
  const injuries = reports.map((f) => f.properties.injuries).sort((a, b) => b - a);
  assert.deepEqual(sorted.map((r) => Number(r[col('Injuries')])), injuries, 'the table sorts by injuries, most first');
  assert.equal(await page.getAttribute('#events thead th[data-key="injuries"]', 'aria-sort'), 'descending');
  await page.$eval('#events-panel .scroll', (box) => {
    box.scrollLeft = Math.max(0, box.querySelector('th[data-key="injuries"]').offsetLeft - box.clientWidth / 2);
  });
  await page.locator('#events-panel').screenshot({ path: path.join(outDir, `${DAY.name}-events-by-injuries.png`) });
  // A row chosen in the table is shown on the map.
  await page.click(`#events tbody tr:nth-child(2) button`);
  await page.locator('.leaflet-popup-content', { hasText: new RegExp(`#${sorted[1][col("#")]}(?!\\d)`) }).waitFor();
  // Filtered by kind.
  await page.uncheck('#show-tornado');
  assert.equal((await tableRows()).length, reports.length - byKind(reports).tornado, 'the tornadoes are filtered out');
  await page.check('#show-tornado');
  // The table as CSV: a header and a row per report.
  const [tableCsv] = await Promise.all([page.waitForEvent('download'), page.click('#events-csv')]);
  assert.equal(fs.readFileSync(await tableCsv.path(), 'utf8').trim().split('\r\n').length, reports.length + 1, 'the table\'s CSV');

  // The verification: each watch's counts and lead time, each outlook category's counts.
  await page.click('#tab-verification');
  const watchRows = await page.locator('#watch-table tbody tr').evaluateAll((trs) => trs.map((tr) => [...tr.cells].map((c) => c.textContent)));
  const watches = (exported.watches || { features: [] }).features.map((f) => f.properties);
  assert.equal(watchRows.length, watches.length, 'a row per watch');
  watches.forEach((w, i) => {
    assert.match(watchRows[i][0], new RegExp(`${w.number}$`));
    assert.deepEqual(watchRows[i].slice(2).map((v) => (v === '' ? null : Number(v))),
      [w.segments, w.tornadoes, w.hail, w.wind, w.reports, w.lead_min ?? null], `watch ${w.number}'s verification`);
  });
  const categoryRows = await page.locator('#outlook-table tbody tr').evaluateAll((trs) => trs.map((tr) => [...tr.cells].map((c) => c.textContent)));
  for (const c of (exported.outlook_categories || { features: [] }).features.map((f) => f.properties)) {
    const row = categoryRows.find((r) => r[0] === c.category);
    assert.ok(row, `outlook category ${c.category} is shown`);
    assert.deepEqual(row.slice(1).map(Number), [c.segments, c.tornadoes, c.hail, c.wind, c.reports], `outlook category ${c.category}`);
  }
  assert.ok((await page.locator('#verification-lines li').count()) >= watches.length, 'the summary lines of the run');
  await page.locator('#verification-panel').screenshot({ path: path.join(outDir, `${DAY.name}-verification.png`) });
  await accessible(page, 'desktop');

  // The statistics: the tornado segments' total row adds up to TORN=.
  await page.click('#tab-statistics');
  const tornTable = page.locator('#stats-tables table', { hasText: 'TORNADO SEGMENTS' });
  await tornTable.waitFor();
  const cells = await tornTable.locator('tr').evaluateAll((trs) => trs.map((r) => [...r.cells].map((c) => c.textContent)));
  const segments = cells.find((r) => /^Torn/i.test(r[0]) || /^Segments?/i.test(r[0])) || cells[1];
  assert.equal(Number(segments[cells[0].indexOf('TOT')]), direct.TORN, 'the table total is the legend total');
  await page.click('#tab-events');

  // The address holds the query.
  const address = new URL(page.url());
  assert.equal(address.searchParams.get('line'), LINE);

  // The downloads: every layer in each format, the figure and the statistics.
  const formats = Object.fromEntries((await (await context.request.get(origin + '/formats')).json()).formats
    .map((f) => [f.name, f.available]));
  const [statsDownload] = await Promise.all([page.waitForEvent('download'), page.click('#download-stats')]);
  assert.equal(JSON.parse(fs.readFileSync(await statsDownload.path(), 'utf8')).totals.TORN, direct.TORN, 'the statistics download');
  const stem = `stormap-${DAY.group.slice(0, 6)}-${DAY.station}`;
  for (const [format, id, name, starts] of [['svg', 'svg', 'svg', '<?xml'], ['pdf', 'pdf', 'pdf', '%PDF'], ['kml', 'kml', 'kml', '<?xml'],
    ['gpkg', 'gpkg', 'gpkg', 'SQLite format 3'], ['geojson.zip', 'geojson-zip', 'geojson.zip', 'PK'], ['csv.zip', 'csv-zip', 'csv.zip', 'PK'],
    ['shp.zip', 'shp-zip', 'shp.zip', 'PK']]) {
    if (!formats[format]) continue;
    const [download] = await Promise.all([page.waitForEvent('download'), page.click('#download-' + id)]);
    assert.equal(download.suggestedFilename(), `${stem}.${name}`);
    const bytes = fs.readFileSync(await download.path(), 'latin1');
    assert.ok(bytes.startsWith(starts), `a ${format} download`);
    if (format === 'shp.zip' || format === 'geojson.zip') {
      // Every layer of the export is in the archive.
      for (const layer of Object.keys(exported).filter((l) => l !== 'reports')) {
        assert.ok(bytes.includes(`${stem}_${layer}.`), `${format} holds the layer ${layer}`);
      }
    }
  }

  // A second view, then back and forward through the two.
  await page.fill('#scale', '5');
  await page.click('#show');
  await shown(page, SECOND_LINE);
  assert.equal(new URL(page.url()).searchParams.get('line'), SECOND_LINE);
  await page.goBack();
  await shown(page, LINE);
  assert.equal(await page.inputValue('#scale'), '3', 'back brings the first view\'s form back');
  await page.goForward();
  await shown(page, SECOND_LINE);
  assert.equal(await page.inputValue('#scale'), '5');

  // A link reproduces the view in a fresh page.
  const linked = await context.newPage();
  const linkedForeign = watchRequests(linked);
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

  // Fields are checked as they are typed, beside the field; a form with a wrong field sends nothing.
  const runs = [];
  linked.on('request', (r) => { if (r.url().includes('/map?')) runs.push(r.url()); });
  await linked.fill('#scale', '0');
  assert.match(await linked.textContent('#scale-msg'), /0\.5 to 10/, 'the scale is checked as typed');
  assert.equal(await linked.getAttribute('#scale', 'aria-invalid'), 'true');
  await linked.fill('#end-date', '1949-01-01');
  assert.match(await linked.textContent('#end-date-msg'), /1950 to 2049/);
  await linked.click('#show');
  assert.deepEqual(runs, [], 'nothing impossible reaches the server');
  assert.equal(await linked.evaluate(() => document.activeElement.id), 'end-date', 'the first wrong field gets the focus');
  // A point typed with a negative (west) longitude is west.
  await linked.fill('#line', `${DAY.group} ${DAY.station} 3`);
  await linked.dispatchEvent('#line', 'input');
  await linked.check('#centre-point');
  await linked.fill('#lat', '35.5');
  await linked.fill('#lon', '-97.5');
  assert.match(await linked.inputValue('#line'), /XLAT=3530 XLON=09730/, 'a negative longitude is read as west');
  assert.equal(await linked.textContent('#lon-msg'), '');

  // An unknown station: said so in words, with the identifiers spelled nearly so, and no downloads.
  await linked.fill('#line', `${DAY.group} OKQ 3`);
  await linked.dispatchEvent('#line', 'input');
  await linked.click('#show');
  await linked.waitForSelector('#error:not([hidden])');
  const error = await linked.textContent('#error');
  assert.match(error, /station OKQ is not in the station file/);
  assert.doesNotMatch(error, /MASTER LIST|ABORTED/, 'no message meant for the screen of 1990');
  assert.ok(await linked.locator('#error .similar li', { hasText: 'OKC' }).count() === 1, 'OKC is offered');
  assert.ok(await linked.isHidden('#explore'), 'no map or downloads of an older view stay beside the error');
  assert.ok(await linked.isHidden('#downloads'));
  assert.ok(await inSight(linked, '#error'), 'the error is brought into sight');
  assert.match(await linked.textContent('#station-msg'), /OKQ is not in the station file/, 'and beside the field');
  await linked.screenshot({ path: path.join(outDir, 'unknown-station.png') });
  await linked.locator('#error .similar button', { hasText: 'OKC' }).click();
  await shown(linked, `${DAY.group} OKC 3`);

  assert.deepEqual(foreign, [], 'the page loads nothing from elsewhere');
  assert.deepEqual(linkedForeign, [], 'the page loads nothing from elsewhere');
  await context.close();
}

// The days with a report within miles of a place, selected from the installation's own records
// without stormap: the yearly report files read here, positions in degrees and minutes,
// tracks from start to end measured point by point on the sphere.
function historyFromRecords(lat, lon, miles) {
  const data = path.join(inst, 'data');
  const files = fs.readdirSync(data).filter((n) => /^(SVR|TORN)\d{4}$/i.test(n));
  // The severe-report file of a year holds its tornadoes too.
  const years = new Map();
  for (const n of files) {
    const year = n.slice(-4);
    if (/^SVR/i.test(n) || !years.has(year)) years.set(year, n);
  }
  const R = 3958.7613;
  const rad = Math.PI / 180;
  const haversine = (a1, o1, a2, o2) => {
    const h = Math.sin((a2 - a1) * rad / 2) ** 2 + Math.cos(a1 * rad) * Math.cos(a2 * rad) * Math.sin((o2 - o1) * rad / 2) ** 2;
    return 2 * R * Math.asin(Math.min(1, Math.sqrt(h)));
  };
  const degrees = (text) => { const v = Number(text); return Math.floor(v / 100) + (v % 100) / 60; };
  const days = new Map();
  for (const [year, name] of years) {
    const text = fs.readFileSync(path.join(data, name), 'latin1');
    for (const record of text.split(/\r?\n/)) {
      if (record.length < 79) continue;
      const kind = Number(record.slice(17, 18));
      if (![1, 4, 5, 6, 7].includes(kind)) continue;
      const [sLat, sLon] = [degrees(record.slice(22, 26)), -degrees(record.slice(26, 31))];
      const [eLat, eLon] = Number(record.slice(31, 35)) > 0 ? [degrees(record.slice(31, 35)), -degrees(record.slice(35, 40))] : [sLat, sLon];
      const length = haversine(sLat, sLon, eLat, eLon);
      const steps = Math.max(1, Math.ceil(length / 0.01));
      let nearest = Infinity;
      for (let i = 0; i <= steps; i++) {
        nearest = Math.min(nearest, haversine(lat, lon, sLat + (eLat - sLat) * i / steps, sLon + (eLon - sLon) * i / steps));
      }
      if (nearest > miles) continue;
      const date = `${year}-${record.slice(7, 9)}-${record.slice(9, 11)}`;
      const day = days.get(date) || { tornadoes: 0, hail: 0, wind: 0 };
      day[kind === 6 ? 'hail' : kind === 7 ? 'wind' : 'tornadoes'] += 1;
      days.set(date, day);
    }
  }
  return [...days.entries()].sort((a, b) => (a[0] < b[0] ? -1 : 1)).map(([date, d]) => ({ date, ...d }));
}

// The history of OKC within 25 miles, typed as a station, against the records.
async function history() {
  const context = await newContext({ viewport: { width: 1280, height: 1000 } });
  const page = await context.newPage();
  const foreign = watchRequests(page);
  await page.goto(`${origin}/?line=${encodeURIComponent(LINE)}`);
  await shown(page, LINE);
  await page.click('#tab-history');
  await page.fill('#history-station', 'OKC');
  await page.fill('#history-miles', '25');
  await page.click('#history-show');
  await page.waitForFunction(() => document.body.dataset.history !== undefined, null, { timeout: WAIT });
  const okc = (await (await context.request.get(origin + '/stations?prefix=OKC')).json()).stations[0];
  const expected = historyFromRecords(okc.latitude, okc.longitude, 25);
  const rows = await page.locator('#history-days tbody tr').evaluateAll((trs) => trs.map((tr) => [...tr.cells].map((c) => c.textContent)));
  const got = rows.map((r) => ({ date: r[0], tornadoes: Number(r[1]), hail: Number(r[2]), wind: Number(r[3]) })).reverse();
  assert.deepEqual(got, expected, 'the history of OKC within 25 miles is the selection from the records');
  console.log(`history of OKC within 25 miles: ${got.length} days`);
  assert.equal(await page.textContent('#history-last li:first-child'),
    got.length ? `The last day with a report within 25 miles: ${got[got.length - 1].date}` : null, 'the last day with a report');
  await page.locator('#history-panel').screenshot({ path: path.join(outDir, 'history-OKC.png') });
  await accessible(page, 'history');
  if (got.length > 0) {
    // A day of the history on the map.
    await page.locator('#history-days tbody tr:first-child button').click();
    await page.waitForFunction((d) => (document.body.dataset.shown || '').startsWith(d), (() => {
      const [y, m, d] = got[got.length - 1].date.split('-');
      return `${m}${d}${y.slice(2)} 0000`;
    })(), { timeout: WAIT });
  }
  if (real) {
    // The watches over a place: Birmingham lies inside the polygon of tornado watch 235 (its
    // product's LAT...LON corners, read here), the one watch of the installation.
    const saw = fs.readFileSync(path.join(here, 'data/SAW-20110427.txt'), 'latin1');
    const corners = /LAT\.\.\.LON ([\d ]+)/.exec(saw)[1].trim().split(/\s+/)
      .map((c) => [Number(c.slice(0, 4)) / 100, -Number(c.slice(4)) / 100]);
    const bhm = (await (await context.request.get(origin + '/stations?prefix=BHM')).json()).stations[0];
    let inside = false;
    for (let i = 0, j = corners.length - 1; i < corners.length; j = i++) {
      const [yi, xi] = corners[i], [yj, xj] = corners[j];
      if ((yi > bhm.latitude) !== (yj > bhm.latitude) && bhm.longitude < ((xj - xi) * (bhm.latitude - yi)) / (yj - yi) + xi) inside = !inside;
    }
    assert.ok(inside, 'BHM is inside watch 235');
    await page.fill('#history-station', 'BHM');
    await page.fill('#history-from', '2011');
    await page.fill('#history-to', '2011');
    await page.click('#history-show');
    await page.waitForFunction(() => (document.body.dataset.history || '').includes('station=BHM'), null, { timeout: WAIT });
    const watchRows = await page.locator('#history-watches tbody tr').evaluateAll((trs) => trs.map((tr) => [...tr.cells].map((c) => c.textContent)));
    assert.deepEqual(watchRows, [['Tornado watch 235', '2011-04-27 13:35', '2011-04-27 13:45 \u2013 21:00', 'the product\u2019s polygon']],
      'the watch over Birmingham, with its times in CST');
    assert.ok((await page.locator('#history-last li').allTextContents()).includes('The last tornado watch over it: 2011-04-27'));
    await page.locator('#history-panel').screenshot({ path: path.join(outDir, 'history-BHM-2011.png') });
  }
  assert.deepEqual(foreign, [], 'the page loads nothing from elsewhere');
  await context.close();
}

async function phone() {
  const context = await newContext({ viewport: { width: 390, height: 844 }, deviceScaleFactor: 2, isMobile: true, hasTouch: true });
  const page = await context.newPage();
  const foreign = watchRequests(page);
  await page.goto(`${origin}/?line=${encodeURIComponent(LINE)}`);
  await shown(page, LINE);
  // No element is wider than the screen: what is wider scrolls inside its own box.
  const fit = await page.evaluate(() => {
    const screen = document.documentElement.clientWidth;
    const inside = (el) => el.closest('.scroll, .leaflet-pane, .leaflet-control-container');
    const wide = [...document.querySelectorAll('body *')].filter((el) => {
      if (inside(el) && !el.matches('.scroll')) return false;
      const r = el.getBoundingClientRect();
      return r.width > 0 && (r.right > screen + 0.5 || r.left < -0.5);
    }).map((el) => `${el.tagName.toLowerCase()}#${el.id}.${el.className} ${Math.round(el.getBoundingClientRect().right)}`);
    return { page: document.documentElement.scrollWidth, screen, wide,
      map: document.getElementById('map-view').getBoundingClientRect(), formOpen: document.getElementById('form-box').open };
  });
  assert.deepEqual(fit.wide, [], `nothing is wider than the phone (${fit.screen} px)`);
  assert.ok(fit.page <= fit.screen, `the page is no wider than the phone (page ${fit.page}, screen ${fit.screen})`);
  assert.ok(fit.map.width > fit.screen * 0.9, `the map fills the width (${fit.map.width} of ${fit.screen})`);
  assert.ok(fit.map.top < 844 / 2, `the map comes first (its top at ${fit.map.top})`);
  assert.equal(fit.formOpen, false, 'the form is folded above the map');
  assert.equal((await legend(page)).torn, direct.TORN);
  await page.screenshot({ path: path.join(outDir, `${DAY.name}-phone.png`) });
  await page.screenshot({ path: path.join(outDir, `${DAY.name}-phone-full.png`), fullPage: true });
  // The form unfolds, and a map asked for with its button is brought into sight.
  await page.locator('#form-box > summary').tap();
  await page.fill('#scale', '5');
  await page.locator('#show').tap();
  await shown(page, SECOND_LINE);
  assert.ok(await inSight(page, '#map-view'), 'the new map is in sight');
  await page.screenshot({ path: path.join(outDir, 'phone-after-submit.png') });
  await accessible(page, 'phone');
  assert.deepEqual(foreign, [], 'the page loads nothing from elsewhere');
  await context.close();
}
