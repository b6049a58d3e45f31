// SPDX-License-Identifier: MIT
// The stormap command line and the form's fields, both ways: build() writes the line that the
// fields stand for, parse() reads a line back into fields. Words the form has no field for are
// kept as they stand, so that a line typed by hand survives a trip through the form.
(function (root) {
  'use strict';

  const KINDS = ['T', 'A', 'W'];  // tornado, hail, wind: the last letter of K, J and D keywords
  const MEASURES = ['K', 'J', 'D'];  // fatalities, injuries, damage class
  const IGNORES = ['YR', 'MO', 'DY', 'TM'];

  function emptyFields() {
    return {
      begin: { date: '', time: '' },
      end: { date: '', time: '' },
      centre: 'station',
      station: '',
      lat: '',
      lon: '',
      scale: '1',
      kinds: {
        T: { on: true, low: '', high: '', values: false },
        A: { on: true, low: '', high: '', values: false },
        W: { on: true, low: '', high: '', values: false },
      },
      casualties: { kinds: { T: false, A: false, W: false }, K: ['', ''], J: ['', ''], D: ['', ''] },
      state: '',
      county: '',
      radius: '',
      counties: false,
      resolution: '',
      roads: false,
      width: '',
      watches: { T: false, S: false, issuedOnly: false },
      forecaster: '',
      outlook: '',
      ignore: { YR: false, MO: false, DY: false, TM: false },
      extra: '',
    };
  }

  // A whole number written with leading zeros to width characters, or null when text holds
  // none that fits.
  function padded(text, width) {
    const s = String(text).trim();
    if (!/^\d+$/.test(s) || s.length > width) return null;
    return s.padStart(width, '0');
  }

  function dateGroup(date) {
    const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(date || '');
    return m ? m[2] + m[3] + m[1].slice(2) : '      ';
  }

  function timeGroup(time) {
    const m = /^(\d{2}):(\d{2})/.exec(time || '');
    return m ? m[1] + m[2] : '    ';
  }

  // The two-digit years of the line: 50-99 are 1950-1999, 00-49 are 2000-2049.
  function dateFromGroup(group) {
    const m = /^(\d{2})(\d{2})(\d{2})$/.exec(group);
    if (!m) return '';
    const year = Number(m[3]) >= 50 ? 1900 + Number(m[3]) : 2000 + Number(m[3]);
    return `${year}-${m[1]}-${m[2]}`;
  }

  function timeFromGroup(group) {
    const m = /^(\d{2})(\d{2})$/.exec(group.trim().padStart(4, '0'));
    return m ? `${m[1]}:${m[2]}` : '';
  }

  // Decimal degrees as packed degrees and minutes (3331 for 33.52), width digits.
  function degreesMinutes(value, width) {
    const v = Number(value);
    if (value === '' || !Number.isFinite(v) || v < 0) return null;
    let degrees = Math.floor(v);
    let minutes = Math.round((v - degrees) * 60);
    if (minutes === 60) { degrees += 1; minutes = 0; }
    return padded(String(degrees * 100 + minutes), width);
  }

  function degreesFromPacked(text) {
    const v = Number(text);
    const degrees = Math.floor(v / 100);
    return String(Math.round((degrees + (v - degrees * 100) / 60) * 100) / 100);
  }

  // Hail sizes are given in inches on the form and in hundredths of an inch on the line.
  function hundredths(inches) {
    if (inches === '' || inches === null || inches === undefined) return null;
    const v = Number(inches);
    return Number.isFinite(v) && v >= 0 ? padded(String(Math.round(v * 100)), 3) : null;
  }

  function build(f) {
    const station = (f.centre === 'station' ? f.station : '').toUpperCase().slice(0, 3).padEnd(3, ' ');
    const scale = String(f.scale || '').trim().slice(0, 3);
    const head = [dateGroup(f.begin.date), timeGroup(f.begin.time), dateGroup(f.end.date), timeGroup(f.end.time), station, scale].join(' ');
    const words = [];
    const put = (keyword, value, width) => {
      const v = padded(value, width);
      if (v !== null) words.push(keyword + v);
    };
    // Watch words come first: stormap reads WT and WS only with a word after them.
    if (f.watches.T) words.push('WT');
    if (f.watches.S) words.push('WS');
    const watchWords = words.length;
    for (const k of KINDS) {
      const kind = f.kinds[k];
      const scaled = k === 'A' ? hundredths : (v) => v;
      if (!kind.on) { words.push(`${k}L=999`); continue; }
      const low = scaled(kind.low);
      if (low !== null && low !== '' && Number(low) > 0) put(`${k}L=`, low, 3);
      const high = scaled(kind.high);
      if (high !== null && high !== '') put(`${k}U=`, high, 3);
    }
    for (const m of MEASURES) {
      const width = m === 'D' ? 1 : 3;
      for (const k of KINDS) {
        if (!f.casualties.kinds[k]) continue;
        if (f.casualties[m][0] !== '') put(`${m}L${k}=`, f.casualties[m][0], width);
        if (f.casualties[m][1] !== '') put(`${m}U${k}=`, f.casualties[m][1], width);
      }
    }
    if (f.kinds.T.values) words.push('FSCALE');
    if (f.kinds.A.values) words.push('HAIL');
    if (f.kinds.W.values) words.push('WIND');
    put('STATE=', f.state, 2);
    // The three-digit county part of the FIPS code: a five-digit number names no county.
    put('COUNTY=', f.county, 3);
    put('RAD=', f.radius, 3);
    if (f.centre === 'point') {
      const lat = degreesMinutes(f.lat, 4);
      // West is positive on the line; a negative longitude, as maps write west, is west too.
      const lonText = String(f.lon).trim();
      const lon = degreesMinutes(lonText.startsWith('-') ? lonText.slice(1) : lonText, 5);
      if (lat !== null) words.push('XLAT=' + lat);
      if (lon !== null) words.push('XLON=' + lon);
    }
    if (f.counties) words.push('CNTY');
    if (f.resolution === 'HI' || f.resolution === 'VHI') words.push('RES=' + f.resolution);
    if (f.roads) words.push('HIWAY');
    put('WID=', f.width, 1);
    const outlook = timeGroup(f.outlook);
    if (outlook.trim() !== '') words.push('OTLK=' + outlook);
    if (f.watches.issuedOnly) words.push('WIT');
    put('FCSTR=', f.forecaster, 2);
    for (const i of IGNORES) if (f.ignore[i]) words.push('IGN=' + i);
    const extra = String(f.extra || '').trim();
    if (extra !== '') words.push(extra);
    // The default lowest F-scale, written out, gives the watch words the word they need.
    if (watchWords > 0 && words.length === watchWords) words.push('TL=000');
    return (head + (words.length ? ' ' + words.join(' ') : '')).replace(/ +$/, '');
  }

  const FLAG_WORDS = { FSCALE: ['T'], HAIL: ['A'], WIND: ['W'] };

  function parse(text) {
    const f = emptyFields();
    const line = String(text || '').replace(/[a-z]/g, (c) => c.toUpperCase()).trim();
    const col = (first, width) => line.substr(first - 1, width);
    f.begin.date = dateFromGroup(col(1, 6));
    f.begin.time = timeFromGroup(col(8, 4));
    f.end.date = dateFromGroup(col(13, 6));
    f.end.time = timeFromGroup(col(20, 4));
    f.station = col(25, 3).trim();
    const rest = line.length > 28 ? line.slice(28).split(/ +/).filter((w) => w !== '') : [];
    f.scale = rest.length ? rest.shift() : '';
    const extra = [];
    const casualties = {};  // measure + bound -> { kind: value }
    let lat = null, lon = null;
    rest.forEach((word, i) => {
      const last = i === rest.length - 1;
      let m;
      if ((word === 'WT' || word === 'WS') && !last) f.watches[word[1]] = true;
      else if (word === 'WIT') f.watches.issuedOnly = true;
      else if (FLAG_WORDS[word]) f.kinds[FLAG_WORDS[word][0]].values = true;
      else if (word === 'CNTY') f.counties = true;
      else if (word === 'HIWAY') f.roads = true;
      else if ((m = /^RES=(HI|VHI)$/.exec(word))) f.resolution = m[1];
      else if ((m = /^WID=(\d)$/.exec(word))) f.width = m[1];
      else if ((m = /^RAD=(\d{1,3})$/.exec(word))) f.radius = String(Number(m[1]));
      else if ((m = /^STATE=(\d{1,2})$/.exec(word))) f.state = String(Number(m[1]));
      else if ((m = /^COUNTY=(\d{1,3})$/.exec(word))) f.county = String(Number(m[1]));
      else if ((m = /^OTLK=(\d{4})$/.exec(word))) f.outlook = timeFromGroup(m[1]);
      else if ((m = /^FCSTR=(\d{1,2})$/.exec(word))) f.forecaster = String(Number(m[1]));
      else if ((m = /^XLAT=(\d{3,4})$/.exec(word))) lat = degreesFromPacked(m[1]);
      else if ((m = /^XLON=(\d{3,5})$/.exec(word))) lon = degreesFromPacked(m[1]);
      else if ((m = /^IGN=(YR|MO|DY|TM)$/.exec(word))) f.ignore[m[1]] = true;
      else if ((m = /^([TAW])([LU])=(\d{1,3})$/.exec(word))) {
        const kind = f.kinds[m[1]];
        const value = Number(m[3]);
        if (m[2] === 'L' && value === 999) kind.on = false;
        else if (m[2] === 'L') kind.low = value === 0 ? '' : String(m[1] === 'A' ? value / 100 : value);
        else kind.high = String(m[1] === 'A' ? value / 100 : value);
      } else if ((m = /^([KJ])([LU])([TAW])=(\d{1,3})$/.exec(word)) || (m = /^(D)([LU])([TAW])=(\d)$/.exec(word))) {
        const key = m[1] + m[2];
        (casualties[key] = casualties[key] || { words: [], values: {} }).values[m[3]] = String(Number(m[4]));
        casualties[key].words.push(word);
      } else extra.push(word);
    });
    // The form has one range per measure for the kinds it ticks: lines that give the kinds
    // different ranges keep those words as they stand.
    const kinds = new Set();
    for (const entry of Object.values(casualties)) for (const k of Object.keys(entry.values)) kinds.add(k);
    const uniform = Object.values(casualties).every((entry) => {
      const values = Object.values(entry.values);
      return Object.keys(entry.values).length === kinds.size && values.every((v) => v === values[0]);
    });
    if (uniform) {
      for (const k of kinds) f.casualties.kinds[k] = true;
      for (const [key, entry] of Object.entries(casualties)) {
        f.casualties[key[0]][key[1] === 'L' ? 0 : 1] = Object.values(entry.values)[0];
      }
    } else {
      for (const entry of Object.values(casualties)) extra.push(...entry.words);
    }
    if (lat !== null || lon !== null) {
      f.centre = 'point';
      f.lat = lat === null ? '' : lat;
      f.lon = lon === null ? '' : lon;
    }
    f.extra = extra.join(' ');
    return f;
  }

  // A date and time moved by hours (for showing UTC times as CST and back).
  function shiftHours(date, time, hours) {
    const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(date || '');
    const t = /^(\d{2}):(\d{2})/.exec(time || '');
    if (!m || !t) return { date, time };
    const d = new Date(Date.UTC(Number(m[1]), Number(m[2]) - 1, Number(m[3]), Number(t[1]), Number(t[2])));
    d.setUTCHours(d.getUTCHours() + hours);
    const two = (n) => String(n).padStart(2, '0');
    return {
      date: `${d.getUTCFullYear()}-${two(d.getUTCMonth() + 1)}-${two(d.getUTCDate())}`,
      time: `${two(d.getUTCHours())}:${two(d.getUTCMinutes())}`,
    };
  }

  const api = { build, parse, emptyFields, shiftHours };
  if (typeof module !== 'undefined' && module.exports) module.exports = api;
  else root.StormapLine = api;
})(this);
