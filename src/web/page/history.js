// SPDX-License-Identifier: MIT
// The history of a place, from /history (stormap-verify's history of a point): every day with a
// tornado, hail or wind report within a distance of a station, a point typed or a point picked
// on the map; every day an outlook area held it, every watch whose area did, and the last
// time of each.
(function (root) {
  'use strict';

  const $ = (id) => document.getElementById(id);
  const dash = '\u2013';
  let showDay = null;
  let generation = 0;

  function number(text) {
    const t = String(text).trim();
    return /^[-+]?(\d+\.?\d*|\.\d+)$/.test(t) ? Number(t) : NaN;
  }

  // The request, or a message saying what is wrong with the fields.
  function request() {
    const q = new URLSearchParams();
    const station = $('history-station').value.trim();
    const lat = $('history-lat').value.trim();
    const lon = $('history-lon').value.trim();
    if (station !== '') {
      if (!/^[A-Za-z0-9]{1,3}$/.test(station)) return { error: 'the station is an identifier of 1 to 3 letters or digits' };
      q.set('station', station.toUpperCase());
    } else {
      const la = number(lat), lo = number(lon);
      if (Number.isNaN(la) || Number.isNaN(lo)) return { error: 'give a station, or a latitude and a longitude (or pick the place on the map)' };
      if (la < 15 || la > 75) return { error: 'the latitude is 15 to 75 degrees north' };
      if (Math.abs(lo) > 180) return { error: 'the longitude is -180 to 180' };
      q.set('lat', String(la));
      // A longitude written without a sign is taken as west, as on the form above.
      q.set('lon', String(-Math.abs(lo)));
    }
    const miles = number($('history-miles').value);
    if (Number.isNaN(miles) || miles <= 0 || miles > 200) return { error: 'the distance is more than 0 and at most 200 miles' };
    q.set('miles', String(miles));
    for (const [id, name] of [['history-from', 'from'], ['history-to', 'to']]) {
      const text = $(id).value.trim();
      if (text === '') continue;
      const year = number(text);
      if (!Number.isInteger(year) || year < 1950 || year > 2049) return { error: `"${name}" is a year, 1950 to 2049` };
      q.set(name, String(year));
    }
    q.set('kind', $('history-kind').value);
    if ($('history-significant').checked) q.set('significant', '1');
    return { query: q };
  }

  function cell(tag, text, attrs) {
    const el = document.createElement(tag);
    el.textContent = text;
    for (const [k, v] of Object.entries(attrs || {})) el.setAttribute(k, v);
    return el;
  }
  // Times as the table of events writes them.
  const when = (iso) => root.StormapExplore.when(iso);
  const span = (start, end) => root.StormapExplore.span(start, end);
  function plural(n, one, many) { return `${n} ${n === 1 ? one : many}`; }

  // The outlook categories from the highest, as the forecasters rank them.
  const CATEGORIES = [['HIGH', 'a high risk'], ['MDT', 'a moderate risk'], ['ENH', 'an enhanced risk'], ['SLGT', 'a slight risk'],
    ['MRGL', 'a marginal risk'], ['TSTM', 'general thunderstorms']];

  function showLast(body) {
    const last = body.last || {};
    const items = [];
    if (last.report_day) items.push(`The last day with a report within ${body.within_miles} miles: ${last.report_day}`);
    for (const [code, words] of CATEGORIES) {
      if (last[code]) items.push(`The last day in ${words} or higher (${code}): ${last[code]}`);
    }
    if (last.tornado_watch) items.push(`The last tornado watch over it: ${last.tornado_watch}`);
    if (last.severe_thunderstorm_watch) items.push(`The last severe thunderstorm watch over it: ${last.severe_thunderstorm_watch}`);
    $('history-last').replaceChildren(...items.map((t) => cell('li', t)));
  }

  function showDays(body) {
    const fragment = document.createDocumentFragment();
    for (const day of [...body.report_days].reverse()) {
      const counts = { tornado: 0, hail: 0, wind: 0 };
      for (const r of day.reports) counts[r.kind] = (counts[r.kind] || 0) + 1;
      const tr = cell('tr', '', { 'data-date': day.date });
      tr.append(cell('th', day.date, { scope: 'row' }));
      for (const k of ['tornado', 'hail', 'wind']) tr.append(cell('td', String(counts[k]), { class: 'number' }));
      const nearest = Math.min(...day.reports.map((r) => r.distance_miles));
      tr.append(cell('td', nearest.toFixed(1), { class: 'number' }));
      const td = cell('td', '');
      const b = cell('button', 'Show', { type: 'button', class: 'link', 'aria-label': `show ${day.date} on the map` });
      b.addEventListener('click', () => showDay && showDay(day.date, body));
      td.append(b);
      tr.append(td);
      fragment.append(tr);
    }
    $('history-days').tBodies[0].replaceChildren(fragment);
    $('history-days').hidden = body.report_days.length === 0;
  }

  function showOutlooks(body) {
    const days = [...(body.outlook_days || [])].reverse();
    $('history-outlooks').tBodies[0].replaceChildren(...days.map((d) => {
      const tr = cell('tr', '');
      tr.append(cell('th', d.date, { scope: 'row' }), cell('td', d.highest),
        cell('td', d.outlooks.map((o) => `${o.issuance_utc}Z ${o.category}`).join(', ')));
      return tr;
    }));
    $('history-outlooks').hidden = days.length === 0;
  }

  function showWatches(body) {
    const watches = [...(body.watches || [])].reverse();
    $('history-watches').tBodies[0].replaceChildren(...watches.map((w) => {
      const tr = cell('tr', '');
      const name = `${w.type === 'TORNADO' ? 'Tornado watch' : 'Severe thunderstorm watch'} ${w.number ?? ''}`.trim();
      tr.append(cell('th', name, { scope: 'row' }), cell('td', when(w.issue_cst)),
        cell('td', span(w.start_cst, w.until_cst)),
        cell('td', w.area_from === 'product polygon' ? 'the product\u2019s polygon' : 'the box of its record'));
      return tr;
    }));
    $('history-watches').hidden = watches.length === 0;
  }

  // Years without outlook or watch files are said so, as their absence is no answer.
  function showMissing(body) {
    // The years as runs: "1950-2010, 2012-2022".
    const years = (list) => {
      const runs = [];
      for (const y of list || []) {
        if (runs.length && runs[runs.length - 1][1] === y - 1) runs[runs.length - 1][1] = y;
        else runs.push([y, y]);
      }
      return runs.map(([a, b]) => (a === b ? String(a) : `${a}${dash}${b}`)).join(', ');
    };
    const parts = [];
    if (years(body.years_without_outlooks)) parts.push(`no outlooks of ${years(body.years_without_outlooks)}`);
    if (years(body.years_without_watches)) parts.push(`no watches of ${years(body.years_without_watches)}`);
    $('history-missing').textContent = parts.length ? `The installation holds ${parts.join(' and ')}.` : '';
  }

  async function run(event) {
    if (event) event.preventDefault();
    const mine = ++generation;
    const { query, error } = request();
    const status = $('history-status');
    if (error) {
      status.textContent = error;
      status.className = 'msg';
      return;
    }
    status.className = '';
    status.textContent = 'Looking through the years\u2026';
    const res = await fetch('/history?' + query.toString()).catch(() => null);
    const body = res ? await res.json().catch(() => null) : null;
    if (mine !== generation) return;
    if (!res || !res.ok || !body) {
      status.className = 'msg';
      status.textContent = body && body.error ? [body.error, ...(body.messages || [])].join(': ') : 'The server cannot be reached.';
      for (const id of ['history-days', 'history-outlooks', 'history-watches']) $(id).hidden = true;
      $('history-summary').textContent = '';
      $('history-last').replaceChildren();
      $('history-missing').textContent = '';
      return;
    }
    status.textContent = '';
    const place = query.has('station') ? query.get('station') : `${body.place.latitude}, ${body.place.longitude}`;
    const counts = { tornado: 0, hail: 0, wind: 0 };
    for (const day of body.report_days) for (const r of day.reports) counts[r.kind] = (counts[r.kind] || 0) + 1;
    const kinds = [];
    if (body.kind === 'severe' || body.kind === 'tornado') kinds.push(plural(counts.tornado, 'tornado segment', 'tornado segments'));
    if (body.kind === 'severe' || body.kind === 'hail') kinds.push(`${counts.hail} hail`);
    if (body.kind === 'severe' || body.kind === 'wind') kinds.push(`${counts.wind} wind`);
    // The outlooks and watches are counted where the installation holds some of the years'.
    const years = Number(body.to.slice(0, 4)) - Number(body.from.slice(0, 4)) + 1;
    const covered = [];
    if (body.outlooks_read > 0) covered.push(`${plural((body.outlook_days || []).length, 'day', 'days')} in an outlook area`);
    if ((body.years_without_watches || []).length < years) covered.push(`${plural((body.watches || []).length, 'watch', 'watches')} over it`);
    $('history-summary').textContent = `${plural(body.report_days.length, 'day', 'days')} with ` +
      `${body.significant ? 'significant ' : ''}reports within ${body.within_miles} miles of ${place} ` +
      `(${body.from} to ${body.to}): ${kinds.join(', ')}${covered.length ? '; ' + covered.join(', ') : ''}. A day is a CST ` +
      `date; a report counts by its position, a tornado by the nearest point of its track from start to end.`;
    showLast(body);
    showDays(body);
    showOutlooks(body);
    showWatches(body);
    showMissing(body);
    document.body.dataset.history = query.toString();  // the history is shown (for scripts that drive the page)
  }

  function init(options) {
    showDay = options.showDay;
    $('history-form').addEventListener('submit', run);
    $('history-pick').addEventListener('click', () => {
      if (!options.pick) return;
      $('history-status').textContent = 'Click the place on the map.';
      options.pick((lat, lon) => {
        $('history-station').value = '';
        $('history-lat').value = lat.toFixed(3);
        $('history-lon').value = lon.toFixed(3);
        $('history-status').textContent = '';
        run();
      });
    });
    // A station typed is a place too: the coordinates are cleared so that it counts.
    $('history-station').addEventListener('input', () => {
      if ($('history-station').value.trim() !== '') $('history-lat').value = $('history-lon').value = '';
    });
  }

  root.StormapHistory = { init, run };
})(this);
