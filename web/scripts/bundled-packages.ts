// Writes dist/bundled-packages.json: every npm package whose code or files the built
// interface holds, with its version, so the installable package can ship each one's
// copyright and licence (scripts/make-copyright reads it, also from a prebuilt dist).
// Taken from what the build really kept, not from the lock file, whose closure holds
// build tools and node-only packages:
//  - a module with rendered code in an emitted chunk counts for its package (the
//    bundler's own helpers for Vite's or Rolldown's);
//  - a file copied into the output from the public folder (fonts, face models) counts for the
//    package it is a byte-for-byte copy of;
//  - a package that a style sheet compiler inlined (Tailwind's base styles) counts
//    when the emitted style sheet carries its banner.
// A package's own prebuilt browser file may hold other packages (exceljs's holds
// dozens): their names come from that file's source map, or its browserify tables.
// Only names and versions: no licence text goes into the served assets.
import { createHash } from 'node:crypto';
import { existsSync, readdirSync, readFileSync, statSync } from 'node:fs';
import { dirname, join, relative, sep } from 'node:path';
import type { Plugin } from 'vite';

const BUNDLED_PACKAGES_FILE = 'bundled-packages.json';

interface Found {
  name: string;
  version: string;
  /** how the package is in the interface: "code", "style", or "files" (copied from public/) */
  parts: Set<string>;
  /** the package's own files (paths inside it) that public/ holds copies of */
  files: Set<string>;
  /** packages that a prebuilt file of this one holds inside: name@version as installed here, or
   *  the bare name when node_modules does not hold it */
  carries: Set<string>;
}

/** The package directory that holds a file under node_modules, or undefined. */
function packageDir(file: string): string | undefined {
  const parts = file.split(sep);
  const at = parts.lastIndexOf('node_modules');
  if (at < 0 || at + 1 >= parts.length) return undefined;
  const len = parts[at + 1].startsWith('@') ? 2 : 1;
  if (at + len >= parts.length) return undefined;
  return parts.slice(0, at + 1 + len).join(sep);
}

function readManifest(dir: string): { name: string; version: string } {
  const m = JSON.parse(readFileSync(join(dir, 'package.json'), 'utf8')) as { name: string; version: string };
  return { name: m.name, version: m.version };
}

function* walk(dir: string): Generator<string> {
  for (const e of readdirSync(dir, { withFileTypes: true })) {
    const p = join(dir, e.name);
    if (e.isDirectory()) yield* walk(p);
    else if (e.isFile()) yield p;
  }
}

const sha256 = (b: Buffer) => createHash('sha256').update(b).digest('hex');

/** The package a bare import names ("a/b/c" is package "a", "@s/a/b" is "@s/a"). */
function packageName(specifier: string): string {
  const parts = specifier.split('/');
  return parts.slice(0, specifier.startsWith('@') ? 2 : 1).join('/');
}

/**
 * The packages a prebuilt file holds inside: the sources of its source map where it ships
 * one, else the bare names in a browserify bundle's module tables ("},{"./a":1,pako:38}]").
 */
function carried(file: string): string[] {
  const names = new Set<string>();
  try {
    const map = JSON.parse(readFileSync(`${file}.map`, 'utf8')) as { sources?: string[] };
    for (const source of map.sources ?? []) {
      const m = [...source.matchAll(/node_modules\/((?:@[^/]+\/)?[^/]+)/g)].pop();
      if (m) names.add(m[1]);
    }
    return [...names];
  } catch {
    // no map: look inside
  }
  const text = readFileSync(file, 'utf8');
  if (!/\}\],\d+:\[function\(/.test(text)) return [];
  for (const [, table] of text.matchAll(/\},\{([^{}]*)\}\]/g)) {
    for (const [, key] of table.matchAll(/(?:^|,)"?([^",:]+)"?:\d+/g)) {
      if (!key.startsWith('.') && !key.startsWith('/')) names.add(packageName(key));
    }
  }
  return [...names];
}

/** Where Node would find a package from a file: the nearest node_modules up the tree. */
function resolvePackage(from: string, name: string): string | undefined {
  for (let dir = dirname(from); ; dir = dirname(dir)) {
    const candidate = join(dir, 'node_modules', ...name.split('/'));
    if (existsSync(join(candidate, 'package.json'))) return candidate;
    if (dirname(dir) === dir) return undefined;
  }
}

export function bundledPackages(root: string): Plugin {
  const modules = join(root, 'node_modules');
  // The folder Vite copies into the output (the config's publicDir), once resolved.
  let publicDir = join(root, 'public');
  return {
    name: 'gym-bundled-packages',
    apply: 'build',
    configResolved(config) {
      if (config.publicDir) publicDir = config.publicDir;
    },
    generateBundle(_options, bundle) {
      const found = new Map<string, Found>();
      const add = (dir: string, part: string) => {
        const { name, version } = readManifest(dir);
        const key = `${name}@${version}`;
        const f = found.get(key) ?? {
          name,
          version,
          parts: new Set<string>(),
          files: new Set<string>(),
          carries: new Set<string>(),
        };
        f.parts.add(part);
        found.set(key, f);
        return f;
      };

      // Code: rolldown also lists modules that tree-shaking emptied; those are not held.
      for (const out of Object.values(bundle)) {
        if (out.type !== 'chunk') continue;
        for (const [id, m] of Object.entries(out.modules)) {
          if (m.renderedLength === 0) continue;
          const file = id.replace(/^\0/, '').replace(/\?.*$/, '');
          // The bundler's own helpers are virtual modules named after their package
          // ("\0vite/preload-helper.js", "\0rolldown/runtime.js").
          const helper = id.startsWith('\0') ? join(modules, ...packageName(file).split('/')) : undefined;
          const dir = packageDir(file) ?? (helper && existsSync(join(helper, 'package.json')) ? helper : undefined);
          if (!dir) continue;
          const f = add(dir, 'code');
          if (dir === helper) continue;
          for (const name of carried(file)) {
            if (name === f.name) continue;
            const inner = resolvePackage(file, name);
            const v = inner && readManifest(inner);
            f.carries.add(v ? `${v.name}@${v.version}` : name);
          }
        }
      }

      // Style sheets: a compiler that inlines a package's styles keeps its "/*! name vX"
      // banner (Tailwind does).
      for (const out of Object.values(bundle)) {
        if (out.type !== 'asset' || !out.fileName.endsWith('.css')) continue;
        const css = typeof out.source === 'string' ? out.source : Buffer.from(out.source).toString('utf8');
        for (const [, name, version] of css.matchAll(/\/\*! (@?[a-z0-9][\w./-]*) v(\d+\.\d+\.\d+\S*)/g)) {
          const dir = join(modules, ...name.split('/'));
          try {
            if (readManifest(dir).version === version) add(dir, 'style');
          } catch {
            this.error(`a style sheet carries ${name} v${version}, which node_modules does not hold`);
          }
        }
      }

      // Files from public/: matched by size, then by content, against node_modules.
      const copies = [...walk(publicDir)]
        .map((p) => ({ path: p, size: statSync(p).size }))
        .filter((c) => c.size > 0);
      const sizes = new Set(copies.map((c) => c.size));
      const bySize = new Map<number, string[]>();
      for (const p of walk(modules)) {
        const size = statSync(p).size;
        if (!sizes.has(size)) continue;
        bySize.set(size, [...(bySize.get(size) ?? []), p]);
      }
      const hashes = new Map<string, string>();
      const hashOf = (p: string) => {
        let h = hashes.get(p);
        if (!h) hashes.set(p, (h = sha256(readFileSync(p))));
        return h;
      };
      for (const c of copies) {
        const h = hashOf(c.path);
        const source = (bySize.get(c.size) ?? []).find((p) => hashOf(p) === h);
        const dir = source && packageDir(source);
        if (dir) add(dir, 'files').files.add(relative(dir, source).split(sep).join('/'));
      }

      const list = [...found.values()]
        .sort((a, b) => (a.name < b.name ? -1 : a.name > b.name ? 1 : 0))
        .map((f) => ({
          name: f.name,
          version: f.version,
          parts: [...f.parts].sort(),
          ...(f.files.size ? { files: [...f.files].sort() } : {}),
          ...(f.carries.size ? { carries: [...f.carries].sort() } : {}),
        }));
      this.emitFile({ type: 'asset', fileName: BUNDLED_PACKAGES_FILE, source: JSON.stringify(list) + '\n' });
    },
  };
}
