// SPDX-License-Identifier: MIT
// The history of a place: every day with a tornado, hail or wind report within a distance of a
// station, a point typed or a point picked on the map, from /history.
(function (root) {
  'use strict';

  const $ = (id) => document.getElementById(id);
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
    return { query: q };
  }

  function cell(tag, text, attrs) {
    const el = document.createElement(tag);
    el.textContent = text;
    for (const [k, v] of Object.entries(attrs || {})) el.setAttribute(k, v);
    return el;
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
      status.textContent = body && body.error ? body.error : 'The server cannot be reached.';
      $('history-days').hidden = true;
      return;
    }
    status.textContent = '';
    const place = query.has('station') ? query.get('station') : `${body.latitude}, ${body.longitude}`;
    const t = body.totals;
    $('history-summary').textContent = `${t.days} days with reports within ${body.miles} miles of ${place} ` +
      `(${body.from}\u2013${body.to}): ${t.tornadoes} tornado segments, ${t.hail} hail, ${t.wind} wind. ${body.rule}.`;
    const tbody = $('history-days').tBodies[0];
    const fragment = document.createDocumentFragment();
    for (const day of [...body.days].reverse()) {
      const tr = cell('tr', '', { 'data-date': day.date });
      tr.append(cell('th', day.date, { scope: 'row' }));
      for (const k of ['tornadoes', 'hail', 'wind']) tr.append(cell('td', String(day[k]), { class: 'number' }));
      const nearest = Math.min(...day.reports.map((r) => r.miles));
      tr.append(cell('td', nearest.toFixed(1), { class: 'number' }));
      const td = cell('td', '');
      const b = cell('button', 'Show', { type: 'button', class: 'link', 'aria-label': `show ${day.date} on the map` });
      b.addEventListener('click', () => showDay && showDay(day.date, body));
      td.append(b);
      tr.append(td);
      fragment.append(tr);
    }
    tbody.replaceChildren(fragment);
    $('history-days').hidden = body.days.length === 0;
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
