// SPDX-License-Identifier: MIT
// The form's fields checked as they are typed: check() says what is wrong with each value, in
// a sentence for the message beside the field; bind() shows those messages and keeps a form
// with a wrong field from being sent.
(function (root) {
  'use strict';

  const FIRST_DATE = '1950-01-01';
  const LAST_DATE = '2049-12-31';

  function isEmpty(v) { return v === undefined || v === null || String(v).trim() === ''; }

  function number(v) {
    const t = String(v).trim();
    return /^[-+]?(\d+\.?\d*|\.\d+)$/.test(t) ? Number(t) : NaN;
  }

  // A value within [low, high], whole when asked; '' when fine or empty and not needed.
  function range(v, low, high, what, options = {}) {
    if (isEmpty(v)) return options.required ? `give ${what}` : '';
    const n = number(v);
    if (Number.isNaN(n)) return `${what} is a number`;
    if (options.whole && !Number.isInteger(n)) return `${what} is a whole number`;
    if (n < low || n > high) return `${what} is ${low} to ${high}`;
    return '';
  }

  function validDate(v) {
    const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(v || '');
    if (!m) return false;
    const d = new Date(Date.UTC(Number(m[1]), Number(m[2]) - 1, Number(m[3])));
    return d.getUTCFullYear() === Number(m[1]) && d.getUTCMonth() === Number(m[2]) - 1 && d.getUTCDate() === Number(m[3]);
  }

  function dateMessage(v, what) {
    if (isEmpty(v)) return `give the ${what} date`;
    if (!validDate(v)) return `the ${what} date is no date of the calendar`;
    if (v < FIRST_DATE || v > LAST_DATE) return `the ${what} date lies in 1950 to 2049, the years the line can name`;
    return '';
  }

  function timeMessage(v, what) {
    if (isEmpty(v)) return `give the ${what} time`;
    return /^([01]\d|2[0-3]):[0-5]\d/.test(v) ? '' : `the ${what} time is hh:mm, 00:00 to 23:59`;
  }

  // A pair of limits: each within its range, the lowest not above the highest.
  function limits(values, low, high, bounds, what, messages, options) {
    messages[low] = range(values[low], bounds[0], bounds[1], `the lowest ${what}`, options);
    messages[high] = range(values[high], bounds[0], bounds[1], `the highest ${what}`, options);
    if (!messages[low] && !messages[high] && !isEmpty(values[low]) && !isEmpty(values[high]) &&
        number(values[low]) > number(values[high])) {
      messages[high] = `the highest ${what} is below the lowest`;
    }
  }

  // What is wrong with each field: values by field id (texts as typed), context.centre
  // ('station' or 'point'), context.unreadable (ids of fields whose text the browser could not
  // read as a number). Returns messages by field id ('' for a field that is fine).
  function check(values, context = {}) {
    const m = {};
    const v = (id) => values[id] === undefined ? '' : String(values[id]);
    m['begin-date'] = dateMessage(v('begin-date'), 'begin');
    m['end-date'] = dateMessage(v('end-date'), 'end');
    m['begin-time'] = timeMessage(v('begin-time'), 'begin');
    m['end-time'] = timeMessage(v('end-time'), 'end');
    if (!m['begin-date'] && !m['end-date'] && !m['begin-time'] && !m['end-time'] &&
        v('end-date') + 'T' + v('end-time') < v('begin-date') + 'T' + v('begin-time')) {
      m['end-date'] = 'the period ends before it begins';
    }
    const station = v('station').trim();
    if (context.centre === 'point') {
      m.station = '';
      m.lat = range(v('lat'), 0, 90, 'the latitude', { required: true });
      // West is positive on the line; a negative longitude, as maps write west, is read so too.
      m.lon = range(v('lon'), -180, 180, 'the longitude', { required: true });
    } else {
      m.lat = m.lon = '';
      if (station === '') m.station = 'give the station at the centre of the map';
      else if (!/^[A-Za-z0-9]{1,3}$/.test(station)) m.station = 'a station identifier is 1 to 3 letters or digits: choose one from the list';
      else m.station = context.unknownStation === station.toUpperCase() ? `${station.toUpperCase()} is not in the station file` : '';
    }
    m.scale = range(v('scale'), 0.5, 10, 'the scale', { required: true });
    if (!m.scale && v('scale').trim().length > 3) m.scale = 'the scale is written in at most 3 characters (0.5, 2.5, 10)';
    limits(values, 'low-T', 'high-T', [0, 5], 'F-scale', m, { whole: true });
    limits(values, 'low-A', 'high-A', [0, 9.99], 'hail size (inches)', m);
    limits(values, 'low-W', 'high-W', [0, 998], 'wind speed (knots)', m, { whole: true });
    limits(values, 'K-low', 'K-high', [0, 999], 'number of fatalities', m, { whole: true });
    limits(values, 'J-low', 'J-high', [0, 999], 'number of injuries', m, { whole: true });
    limits(values, 'D-low', 'D-high', [0, 9], 'damage class', m, { whole: true });
    m.county = range(v('county'), 0, 999, 'the county number', { whole: true });
    m.radius = range(v('radius'), 1, 999, 'the radius', { whole: true });
    m.outlook = isEmpty(v('outlook')) ? '' : timeMessage(v('outlook'), 'outlook');
    for (const id of context.unreadable || []) if (id in m) m[id] = 'this is not a number';
    return m;
  }

  // ----- in the page ----------------------------------------------------------------------

  function bind(form, readValues, onValid) {
    const shown = new Set();  // fields a message has been shown for, or typed in
    const messageOf = (id) => {
      let el = document.getElementById(id + '-msg');
      if (!el) {
        const field = document.getElementById(id);
        el = document.createElement('span');
        el.id = id + '-msg';
        el.className = 'msg';
        const anchor = field.closest('label') || field;
        anchor.insertAdjacentElement(anchor.closest('td') ? 'beforeend' : 'afterend', el);
        const described = (field.getAttribute('aria-describedby') || '').split(' ').filter((w) => w);
        if (!described.includes(el.id)) field.setAttribute('aria-describedby', described.concat(el.id).join(' '));
      }
      return el;
    };
    function show(all) {
      const { values, context } = readValues();
      const messages = check(values, context);
      let first = null;
      for (const [id, message] of Object.entries(messages)) {
        const field = document.getElementById(id);
        if (!field) continue;
        if (!all && !shown.has(id) && !message) continue;
        if (!all && !shown.has(id)) continue;
        const el = messageOf(id);
        el.textContent = message;
        if (message) {
          field.setAttribute('aria-invalid', 'true');
          if (!first) first = field;
        } else {
          field.removeAttribute('aria-invalid');
        }
      }
      return { messages, first };
    }
    form.addEventListener('input', (event) => {
      if (event.target.id) shown.add(event.target.id);
      // The other end of a pair is checked with it (an end date before the begin date).
      for (const [a, b] of [['begin-date', 'end-date'], ['begin-time', 'end-date'], ['end-time', 'end-date']]) {
        if (event.target.id === a) shown.add(b);
      }
      for (const k of ['T', 'A', 'W']) if (event.target.id === 'low-' + k) shown.add('high-' + k);
      for (const k of ['K', 'J', 'D']) if (event.target.id === k + '-low') shown.add(k + '-high');
      show(false);
    });
    return {
      // Checks every field; true when all are fine, else the first wrong one gets the focus.
      checkAll() {
        const { messages, first } = show(true);
        for (const id of Object.keys(messages)) shown.add(id);
        if (first) first.focus();
        if (!first && onValid) onValid();
        return !first;
      },
      refresh() { show(false); },
      reset() {
        shown.clear();
        for (const el of form.querySelectorAll('.msg')) el.textContent = '';
        for (const el of form.querySelectorAll('[aria-invalid]')) el.removeAttribute('aria-invalid');
      },
    };
  }

  const api = { check, validDate, bind };
  if (typeof module !== 'undefined' && module.exports) module.exports = api;
  else root.StormapChecks = api;
})(this);
