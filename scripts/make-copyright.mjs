#!/usr/bin/env node
// make-copyright.mjs HEAD DIST_DIR NODE_MODULES INCLUDE_DIR OUT
//
// The package's usr/share/doc/gym/copyright (machine-readable, DEP-5): the owner's part
// (HEAD, packaging/copyright) and then a paragraph for every work the program carries:
//  - each npm package the built interface holds, as the interface build listed it in
//    DIST_DIR/bundled-packages.json (code, style sheets, fonts, face models), and the
//    packages a prebuilt file of one of them holds inside;
//  - the C++ headers compiled into the program (nlohmann-json, under INCLUDE_DIR/nlohmann);
// each with its copyright notices, and its licence's text in a stand-alone License
// paragraph, taken from the package's own licence file in NODE_MODULES (and its NOTICE).
// Licences that Debian keeps in /usr/share/common-licenses are referred to there, as
// Policy 12.5 asks, instead of being copied.
import { execFileSync } from 'node:child_process';
import { existsSync, readdirSync, readFileSync, renameSync, writeFileSync } from 'node:fs';
import { basename, dirname, join, relative } from 'node:path';
import { fileURLToPath } from 'node:url';

const [headFile, distDir, modulesDir, includeDir, outFile] = process.argv.slice(2);
if (!outFile) {
  console.error('usage: make-copyright.mjs HEAD DIST_DIR NODE_MODULES INCLUDE_DIR OUT');
  process.exit(2);
}
const fail = (message) => {
  console.error(`make-copyright: ${message}`);
  process.exit(1);
};
// Paths in Files: fields are the source tree's, as the package's own paragraph is.
const sourceRoot = join(dirname(fileURLToPath(import.meta.url)), '..');

// ---- licence names -------------------------------------------------------------------
// npm's SPDX identifiers as DEP-5 writes them.
const DEP5_NAMES = {
  MIT: 'Expat',
  'BSD-2-Clause': 'BSD-2-clause',
  'BSD-3-Clause': 'BSD-3-clause',
  'GPL-2.0-only': 'GPL-2',
  'GPL-2.0-or-later': 'GPL-2+',
  'GPL-3.0-only': 'GPL-3',
  'GPL-3.0-or-later': 'GPL-3+',
  'LGPL-2.1-only': 'LGPL-2.1',
  'LGPL-2.1-or-later': 'LGPL-2.1+',
  'LGPL-3.0-only': 'LGPL-3',
  'LGPL-3.0-or-later': 'LGPL-3+',
  'MPL-2.0': 'MPL-2.0',
};
// Licences whose text Debian ships: name -> file under /usr/share/common-licenses.
const COMMON = {
  'Apache-2.0': 'Apache-2.0',
  'GPL-2': 'GPL-2',
  'GPL-2+': 'GPL-2',
  'GPL-3': 'GPL-3',
  'GPL-3+': 'GPL-3',
  'LGPL-2.1': 'LGPL-2.1',
  'LGPL-2.1+': 'LGPL-2.1',
  'LGPL-3': 'LGPL-3',
  'LGPL-3+': 'LGPL-3',
  'MPL-2.0': 'MPL-2.0',
  'CC0-1.0': 'CC0-1.0',
};
const COMMON_TITLES = {
  'Apache-2.0': 'the Apache License, Version 2.0',
  'GPL-2': 'the GNU General Public License, version 2',
  'GPL-3': 'the GNU General Public License, version 3',
  'LGPL-2.1': 'the GNU Lesser General Public License, version 2.1',
  'LGPL-3': 'the GNU Lesser General Public License, version 3',
  'MPL-2.0': 'the Mozilla Public License, version 2.0',
  'CC0-1.0': 'the Creative Commons CC0 1.0 Universal licence',
};
// Where a licence file copies one of those texts in full, its first lines.
const COMMON_HEADINGS = [
  [/^\s*GNU GENERAL PUBLIC LICENSE\s*$/, /^\s*Version 3/, 'GPL-3'],
  [/^\s*GNU GENERAL PUBLIC LICENSE\s*$/, /^\s*Version 2/, 'GPL-2'],
  [/^\s*GNU LESSER GENERAL PUBLIC LICENSE\s*$/, /^\s*Version 3/, 'LGPL-3'],
  [/^\s*GNU LESSER GENERAL PUBLIC LICENSE\s*$/, /^\s*Version 2\.1/, 'LGPL-2.1'],
  [/^\s*Apache License\s*$/, /^\s*Version 2\.0/, 'Apache-2.0'],
];
const pointer = (file) =>
  `On Debian systems, the complete text of ${COMMON_TITLES[file]}\ncan be found in ` +
  `/usr/share/common-licenses/${file}.`;

/** "(MIT OR GPL-3.0-or-later)" -> "Expat or GPL-3+"; the names alone in `names`. */
function dep5Expression(spdx) {
  const names = [];
  const text = spdx
    .replace(/[()]/g, '')
    .split(/\s+/)
    .filter(Boolean)
    .map((t) => {
      if (/^(OR|AND)$/i.test(t)) return t.toLowerCase();
      if (/^WITH$/i.test(t)) return 'with';
      const name = DEP5_NAMES[t] ?? t;
      names.push(name);
      return name;
    })
    .join(' ');
  return { text, names };
}

function spdxOf(manifest) {
  const l = manifest.license ?? manifest.licenses;
  if (typeof l === 'string') return l;
  if (Array.isArray(l)) return l.map((x) => x.type ?? x).join(' OR ');
  if (l && typeof l === 'object' && l.type) return l.type;
  return undefined;
}

// ---- reading a licence file ------------------------------------------------------------
// "Copyright 2019 IBM Corp.", "(c) 2015 ...", "© ..."; not the licence's own words about
// copyright ("copyright notice", "COPYRIGHT HOLDERS BE LIABLE", "Copyright Holder(s)").
const isCopyrightLine = (line) => {
  const t = line.trim().replace(/^#+\s*/, '');
  if (!/^(copyright\b|\(c\)|©)/i.test(t) || /\[yyyy\]|<year>/i.test(t)) return false;
  return (
    !/^copyright\s+(holders?|notices?|statements?|owners?)\b/i.test(t) &&
    !/^(?:[Cc]opyright|COPYRIGHT)(\s+[a-z]|[.,;:]?$)/.test(t)
  );
};
const isTitle = (line) =>
  /^\s*[#(]*\s*(the\s+)?(mit|isc|bsd|apache|zlib)[\w.\s-]*licen[cs]e[\s)]*(\(mit\))?[\s)]*$/i.test(line) ||
  /^\s*(=+|-+)\s*$/.test(line);

/** Splits a licence file into its copyright notices and the licence text. */
function splitLicence(text) {
  let lines = text.replace(/\r\n?/g, '\n').replace(/\t/g, '    ').split('\n');
  // A full copy of a licence Debian ships becomes a reference to Debian's copy; a
  // build tool's list of its own bundled dependencies (Vite's) is not this work's.
  for (let i = 0; i < lines.length; i++) {
    if (/^#+\s*Licenses of bundled dependencies/i.test(lines[i])) {
      lines = lines.slice(0, i);
      break;
    }
    const heading = COMMON_HEADINGS.find(
      ([first, second]) => first.test(lines[i]) && lines.slice(i + 1, i + 3).some((l) => second.test(l)),
    );
    if (heading) {
      lines = [...lines.slice(0, i), pointer(heading[2])];
      break;
    }
  }
  // Copyright notices: "Copyright ..." lines with the lines that continue them.
  const notices = [];
  const rest = [];
  for (let i = 0; i < lines.length; i++) {
    if (!isCopyrightLine(lines[i])) {
      rest.push(lines[i]);
      continue;
    }
    let notice = lines[i].trim().replace(/^#+\s*/, '');
    // A notice goes on while its line ends mid-list or mid-address.
    const unfinished = /[,&]\s*$|\band\s*$|<https?:\/\/[^>]*$|\bhttps?:\/\/\S*$/;
    while (i + 1 < lines.length && lines[i + 1].trim() && !isCopyrightLine(lines[i + 1]) && unfinished.test(notice)) {
      notice += ' ' + lines[++i].trim();
    }
    notices.push(notice);
  }
  let body = rest;
  // A notice that does not say "Copyright" (Tajawal's "Google Inc."): the first short
  // paragraph, when the licence itself only starts after it.
  if (!notices.length) {
    const first = body.findIndex((l) => l.trim());
    const end = body.findIndex((l, i) => i > first && !l.trim());
    const para = body.slice(first, end < 0 ? body.length : end).join(' ').trim();
    if (first >= 0 && para.length < 200 && !isTitle(para) && !/permission|licen[cs]e/i.test(para)) {
      notices.push(para);
      body = body.slice(end < 0 ? body.length : end);
    }
  }
  while (body.length && (!body[0].trim() || isTitle(body[0]))) body.shift();
  while (body.length && !body[body.length - 1].trim()) body.pop();
  // Blank runs as single blank lines.
  body = body.filter((l, i) => l.trim() || (i > 0 && body[i - 1].trim()));
  return { notices: notices.map((n) => n.replace(/\s+/g, ' ')), body: body.map((l) => l.trimEnd()).join('\n') };
}

const LICENCE_FILE = /^(licen[cs]e|copying)([.-][\w.-]*)?$/i;
const NOTICE_FILE = /^notice([.-][\w.-]*)?$/i;
const firstFile = (dir, pattern) => readdirSync(dir).filter((f) => pattern.test(f)).sort()[0];

// ---- the works -------------------------------------------------------------------------
// Every package directory under node_modules, by name@version.
const installed = new Map();
(function index(dir) {
  for (const e of readdirSync(dir, { withFileTypes: true })) {
    if (!e.isDirectory() || e.name.startsWith('.')) continue;
    const p = join(dir, e.name);
    if (e.name.startsWith('@')) {
      index(p);
      continue;
    }
    const manifest = join(p, 'package.json');
    if (existsSync(manifest)) {
      const m = JSON.parse(readFileSync(manifest, 'utf8'));
      const key = `${m.name}@${m.version}`;
      if (!installed.has(key)) installed.set(key, p);
    }
    if (existsSync(join(p, 'node_modules'))) index(join(p, 'node_modules'));
  }
})(modulesDir);

const listFile = join(distDir, 'bundled-packages.json');
if (!existsSync(listFile)) fail(`${listFile} is missing: the interface was built without its package list`);
const bundled = JSON.parse(readFileSync(listFile, 'utf8'));

/** Font family names inside font files, as fontconfig reads them. */
function fontFamilies(files) {
  const fonts = files.filter((f) => /\.(woff2?|ttf|otf)$/i.test(f));
  if (!fonts.length) return [];
  const out = execFileSync('fc-scan', ['--format', '%{family[0]}\n', ...fonts], { encoding: 'utf8' });
  return [...new Set(out.split('\n').filter(Boolean))].sort();
}

const works = new Map();  // name@version -> work
const carriedBy = new Map();  // name@version -> [carrier name@version]
const noLicenceFileFor = new Map();  // carrier key -> names not installed here

function npmWork(key) {
  const dir = installed.get(key);
  if (!dir) fail(`${key} is in the interface but not in ${modulesDir} (run npm ci)`);
  const m = JSON.parse(readFileSync(join(dir, 'package.json'), 'utf8'));
  const spdx = spdxOf(m);
  if (!spdx) fail(`${key} names no licence in its package.json`);
  const licenceFile = firstFile(dir, LICENCE_FILE);
  const noticeFile = firstFile(dir, NOTICE_FILE);
  const split = licenceFile ? splitLicence(readFileSync(join(dir, licenceFile), 'utf8')) : { notices: [], body: '' };
  const author = typeof m.author === 'string' ? m.author : m.author?.name;
  return {
    key,
    name: m.name,
    version: m.version,
    description: m.description,
    files: `${relative(sourceRoot, dir)}/*`,
    spdx,
    expression: dep5Expression(spdx),
    notices: split.notices.length ? split.notices : [author ? author.replace(/\s*<[^>]*>/, '') : `the ${m.name} authors`],
    licenceFile,
    body: split.body,
    notice: noticeFile ? readFileSync(join(dir, noticeFile), 'utf8').replace(/\r\n?/g, '\n').trim() : undefined,
    dir,
    uses: [],
  };
}

for (const entry of bundled) {
  const key = `${entry.name}@${entry.version}`;
  const w = works.get(key) ?? npmWork(key);
  works.set(key, w);
  const files = (entry.files ?? []).map((f) => join(w.dir, f));
  for (const part of entry.parts) {
    if (part === 'code') w.uses.push('its code');
    else if (part === 'style') w.uses.push('its base style sheet');
    else if (part === 'files') w.uses.push(`its files ${(entry.files ?? []).join(', ')}`);
  }
  w.families = fontFamilies(files);
  for (const c of entry.carries ?? []) {
    const at = c.lastIndexOf('@');
    if (at <= 0) {
      noLicenceFileFor.set(key, [...(noLicenceFileFor.get(key) ?? []), c]);
      continue;
    }
    carriedBy.set(c, [...(carriedBy.get(c) ?? []), key]);
  }
}
for (const [key, carriers] of carriedBy) {
  const w = works.get(key) ?? npmWork(key);
  works.set(key, w);
  for (const c of carriers)
    w.uses.push(`a copy inside the prebuilt browser file of ${c.replace(/@(?=[^@]+$)/, ' ')} (notices and licence as of version ${w.version}, installed here)`);
}

// The C++ headers compiled in: their SPDX lines, and the licence text from the Debian
// package that installed them.
function headerWork() {
  const root = join(includeDir, 'nlohmann');
  if (!existsSync(join(root, 'json.hpp'))) fail(`${root}/json.hpp not found`);
  const notices = new Set();
  const ids = new Set();
  (function scan(dir) {
    for (const e of readdirSync(dir, { withFileTypes: true })) {
      const p = join(dir, e.name);
      if (e.isDirectory()) scan(p);
      else
        for (const line of readFileSync(p, 'utf8').split('\n')) {
          const c = line.match(/SPDX-FileCopyrightText:\s*(.+)$/);
          if (c) notices.add(c[1].trim());
          const l = line.match(/SPDX-License-Identifier:\s*(.+)$/);
          if (l) ids.add(l[1].trim());
        }
    }
  })(root);
  if (ids.size !== 1) fail(`the nlohmann headers name ${ids.size} licences: ${[...ids].join(', ')}`);
  const spdx = [...ids][0];
  const expression = dep5Expression(spdx);
  const owner = execFileSync('dpkg-query', ['-S', join(root, 'json.hpp')], { encoding: 'utf8' }).split(':')[0];
  const version = execFileSync('dpkg-query', ['-W', '-f', '${Version}', owner], { encoding: 'utf8' });
  // The Debian package's own copyright file holds the licence's text.
  const debian = readFileSync(`/usr/share/doc/${owner}/copyright`, 'utf8').split(/\n\s*\n/);
  const para = debian.find((p) => new RegExp(`^License:\\s*${expression.text}\\s*$`, 'm').test(p) && !/^Files:/m.test(p));
  if (!para) fail(`/usr/share/doc/${owner}/copyright has no License: ${expression.text} paragraph`);
  const body = para
    .split('\n')
    .slice(1)
    .map((l) => (l.trim() === '.' ? '' : l.replace(/^ /, '')))
    .join('\n')
    .trim();
  return {
    key: `nlohmann-json@${version}`,
    name: 'nlohmann-json',
    version,
    description: `JSON for Modern C++, from Debian's ${owner} ${version}`,
    files: `${relative('/', root)}/*`,
    spdx,
    expression,
    notices: [...notices].sort(),
    body,
    uses: ['its headers, compiled into usr/bin/gym'],
  };
}
const cxx = headerWork();

// ---- licence paragraphs ------------------------------------------------------------------
// One stand-alone paragraph per licence text: the text most packages of a licence share
// is that licence's paragraph; a package whose file says more (two licences, extra terms)
// gets a paragraph of its own, "NAME~package".
const flat = (s) => s.replace(/\s+/g, ' ').trim();
const all = [...[...works.values()].sort((a, b) => (a.key < b.key ? -1 : 1)), cxx];
const common = new Map();  // name -> {flat -> count}
for (const w of all) {
  if (w.expression.names.length !== 1 || !w.body || COMMON[w.expression.names[0]]) continue;
  const counts = common.get(w.expression.names[0]) ?? new Map();
  counts.set(flat(w.body), (counts.get(flat(w.body)) ?? 0) + 1);
  common.set(w.expression.names[0], counts);
}
const licences = new Map();  // name -> text
for (const w of all) {
  const single = w.expression.names.length === 1 ? w.expression.names[0] : undefined;
  if (single && COMMON[single]) {
    licences.set(single, pointer(COMMON[single]));
    w.license = single;
    continue;
  }
  const counts = single && common.get(single);
  const usual = counts && [...counts.entries()].sort((a, b) => b[1] - a[1] || (a[0] < b[0] ? -1 : 1))[0][0];
  if (single && (!w.body || flat(w.body) === usual)) {
    if (!usual) fail(`${w.key}: no licence file and no other package's ${single} text to use`);
    if (!licences.has(single)) licences.set(single, all.find((x) => x.body && flat(x.body) === usual).body);
    w.license = single;
    continue;
  }
  if (!w.body) fail(`${w.key} (${w.spdx}) ships no licence file to take the text from`);
  // One paragraph per text: packages of one family (lodash's) share theirs.
  const same = [...licences.entries()].find(([name, text]) => name.includes('~') && flat(text) === flat(w.body));
  if (same) {
    w.license = same[0];
    continue;
  }
  let name = `${w.expression.names.join('+')}~${w.name.replace(/^@/, '').replace(/\//g, '-')}`;
  if (licences.has(name)) name += `-${w.version}`;
  w.license = name;
  licences.set(name, w.body);
}

// ---- writing ----------------------------------------------------------------------------
const field = (name, text) => {
  const [first, ...more] = text.split('\n');
  return [`${name}: ${first}`.trimEnd(), ...more.map((l) => (l.trim() ? ` ${l}` : ' .'))].join('\n');
};
// HEAD: the header and the owner's own paragraph, then paragraphs kept by hand for what
// no package file tells (they come after the generated ones, so they win for their files).
const [header, owner, ...kept] = readFileSync(headFile, 'utf8').trim().split(/\n\s*\n/);
if (!owner?.startsWith('Files: *')) fail(`${headFile} must begin with the header and the owner's Files: * paragraph`);
for (const p of kept) {
  const m = p.match(/^License:\s*(.+)$/m);
  for (const name of m ? dep5Expression(m[1]).names : []) {
    if (COMMON[name]) licences.set(name, pointer(COMMON[name]));
    else if (!licences.has(name)) fail(`${headFile} names licence ${name}, which no bundled work has a text for`);
  }
}
const paragraphs = [header, owner];
for (const w of all) {
  const comment = [`${w.name} ${w.version}${w.description ? `: ${w.description.trim().replace(/\s+/g, ' ')}` : ''}`];
  comment.push(`In the program: ${w.uses.join('; ')}.`);
  if (w.families?.length) comment.push(`Font families: ${w.families.join(', ')}.`);
  if (w.license.includes('~') || w.expression.names.length > 1)
    comment.push(`Its licence, as its package names it: ${w.spdx}.`);
  if (!w.licenceFile && w.dir) comment.push(`The package ships no licence file; its package.json names ${w.spdx}.`);
  const missing = noLicenceFileFor.get(w.key);
  if (missing)
    comment.push(
      `Its prebuilt browser file also holds these packages, of which node_modules has no copy to take ` +
        `a licence from: ${missing.join(', ')}.`,
    );
  if (w.notice) comment.push('', `Its NOTICE file:`, '', ...w.notice.split('\n'));
  paragraphs.push(
    [
      field('Files', w.files),
      field('Copyright', w.notices.join('\n')),
      field('License', w.license),
      field('Comment', comment.join('\n')),
    ].join('\n'),
  );
}
paragraphs.push(...kept);
for (const [name, text] of [...licences.entries()].sort((a, b) => (a[0] < b[0] ? -1 : 1))) {
  paragraphs.push(field('License', `${name}\n${text}`));
}

const text = paragraphs.join('\n\n') + '\n';
const tmp = join(dirname(outFile), `.${basename(outFile)}.tmp`);
writeFileSync(tmp, text);
renameSync(tmp, outFile);
console.log(`make-copyright: ${outFile}: ${all.length} works, ${licences.size} licence texts`);
