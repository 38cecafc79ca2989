// End-to-end test of the sample site in a real browser.
//
//   node site.test.mjs PROGRAM MAKE_SAMPLE
//
// Writes the sample dictionary into a new temporary folder with MAKE_SAMPLE, runs PROGRAM
// (halvok-kx) there, and opens the site from file:// in headless Chromium. The index must
// hold one link per page written, in the order the keys first occur in the dictionary; a
// sample of the links (first, last, some in between and a few chosen for what they hold) is
// followed, and on each page the title must show the key's character, every entry line of
// the key must be there and the back-link must lead to the index again.
//
// What a page must hold is worked out here from the dictionary file (the program's input)
// and from the literal texts of the page layout, never from the pages themselves.
//
// Chromium is taken from HALVOK_CHROMIUM, else from PATH (chromium-headless-shell, chromium,
// chromium-browser).
// With HALVOK_SCREENSHOTS=1 the test also saves pictures of the index and of one page to
// HALVOK_SCREENSHOT_DIR (default: docs/images of the source tree).

import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { accessSync, constants, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { delimiter, dirname, join, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));

let chromium;
try {
  ({ chromium } = await import('playwright-core'));
} catch (error) {
  console.error(`playwright-core is not installed in ${here}: run scripts/setup-tools.sh test (npm ci there)`);
  throw error;
}

const [programArg, makeSampleArg] = process.argv.slice(2);
if (!programArg || !makeSampleArg) {
  console.error('usage: node site.test.mjs PROGRAM MAKE_SAMPLE');
  process.exit(2);
}
const program = resolve(programArg);
const makeSample = resolve(makeSampleArg);

// ---- the format's fixed values ----

const kEntries = 26404;   // entry lines read from the dictionary
const kKeyWidth = 5;      // columns 1-5
const kTextWidth = 194;   // columns 6-199
const kIndexName = 'cindex.html';
const kReadMeName = 'halvok_readme.htm';
const kBackLinkText = 'Character Index';
const kReadMeText = 'Read me';
const kLastConsoleLine = ' All files have been written. Bye!!';
const kFirstConsoleLine = ' File has been read, beginning to create individual dictionary files';

// ---- the browser ----

function findChromium() {
  const fromEnv = process.env.HALVOK_CHROMIUM;
  if (fromEnv) return fromEnv;
  for (const dir of (process.env.PATH ?? '').split(delimiter)) {
    for (const name of ['chromium-headless-shell', 'chromium', 'chromium-browser']) {
      const candidate = join(dir || '.', name);
      try {
        accessSync(candidate, constants.X_OK);
        return candidate;
      } catch {
        // not here
      }
    }
  }
  throw new Error('Chromium not found: install it (scripts/setup-tools.sh test) or set HALVOK_CHROMIUM');
}

const asRoot = process.getuid?.() === 0;

// Flags for a quiet headless run; the sandbox is turned off only where Chromium refuses to
// start with it, as root.
function chromiumArgs() {
  const args = [
    '--disable-gpu',
    '--disable-quic',
    '--no-first-run',
    '--disable-background-networking',
    '--disable-component-update',
    '--disable-sync',
  ];
  if (asRoot) args.push('--no-sandbox');
  return args;
}

// ---- the dictionary, as the pages must show it ----

const utf8 = new TextDecoder('utf-8');  // the sample dictionary's character code

// A fixed-width field of `line` from byte `start`, padded with blanks like the program's read.
function field(line, start, width) {
  const out = Buffer.alloc(width, 0x20);
  line.copy(out, 0, Math.min(start, line.length), Math.min(start + width, line.length));
  return out;
}

// The dictionary file: its header line and its entries grouped by key, keys in the order
// they first occur, entries in file order.
function readDictionary(path) {
  const bytes = readFileSync(path);
  const lines = [];
  let from = 0;
  while (lines.length < kEntries + 1) {
    const end = bytes.indexOf(0x0a, from);
    assert.notEqual(end, -1, `the dictionary ${path} has fewer than ${kEntries} entry lines`);
    lines.push(bytes.subarray(from, end));
    from = end + 1;
  }
  const header = lines[0];
  const pages = new Map();
  for (let k = 1; k <= kEntries; ++k) {
    const key = field(lines[k], 0, kKeyWidth).toString('latin1');
    const text = field(lines[k], kKeyWidth, kTextWidth);
    if (!pages.has(key)) pages.set(key, { key, texts: [] });
    pages.get(key).texts.push(text);
  }
  return {
    header: {
      entries: field(header, 0, 5).toString('latin1'),
      name: utf8.decode(field(header, 7, 48)),
      code: utf8.decode(field(header, 55, 24)),
      conv: utf8.decode(field(header, 80, 41)),
    },
    pages: [...pages.values()],
  };
}

// What the HTML parser makes of "&#" KEY ";": the decimal digits at the start of the key
// give one code point; when blanks follow the digits the reference ends there and the
// blanks and the ";" stay as text. Keys outside what the sample holds are refused here
// rather than guessed at.
function referenceText(key) {
  const match = /^([0-9]+)( *)$/.exec(key);
  if (!match) throw new Error(`key ${JSON.stringify(key)} is not digits followed by blanks`);
  const code = Number(match[1]);
  const plain = code > 0 && code <= 0x10ffff && !(code >= 0x80 && code <= 0x9f) && !(code >= 0xd800 && code <= 0xdfff);
  if (!plain) throw new Error(`key ${JSON.stringify(key)} names a code point the parser replaces`);
  const character = String.fromCodePoint(code);
  return match[2] === '' ? character : `${character}${match[2]};`;
}

// The key's character, as a person sees it: a printable code point (not a control).
function isPrintable(key) {
  const code = Number(key.trim());
  return /^[0-9]{5}$/.test(key) && code > 0x20 && !(code >= 0x7f && code <= 0x9f);
}

// Text as the browser lays it out on a line: runs of white space become one blank, and
// blanks at the start and end of a line are dropped.
function rendered(text) {
  return text.replace(/[ \t\n\r\f]+/g, ' ').trim();
}

// Font families that fontconfig says hold a glyph for the code point.
function familiesCovering(codePoint) {
  const out = execFileSync('fc-list', [`:charset=${codePoint.toString(16)}`, 'family'], { encoding: 'utf8' });
  const families = new Set();
  for (const line of out.split('\n')) {
    for (const name of line.split(',')) if (name.trim() !== '') families.add(name.trim());
  }
  return families;
}

// ---- the test ----

describe('the sample site in headless Chromium', () => {
  let work;       // the temporary folder holding the site
  let profile;    // Chromium's new, empty user data folder
  let dictionary;
  let context;
  let page;
  let cdp;
  let indexUrl;

  const pageUrl = (key) => pathToFileURL(join(work, `${key}.htm`)).href;

  before(async () => {
    work = mkdtempSync(join(tmpdir(), 'halvok-site-'));
    profile = mkdtempSync(join(tmpdir(), 'halvok-chromium-'));
    execFileSync(makeSample, [work], { stdio: ['ignore', 'ignore', 'inherit'] });
    const run = spawnSync(program, [], { cwd: work, encoding: 'latin1', maxBuffer: 64 << 20 });
    assert.equal(run.error, undefined, `could not start ${program}`);
    assert.equal(run.stderr, '', 'the program wrote to standard error');
    assert.equal(run.status, 0, 'the program did not end with status 0');
    const consoleLines = run.stdout.split('\n');
    assert.equal(consoleLines[0], kFirstConsoleLine);
    assert.equal(consoleLines.at(-2), kLastConsoleLine);

    dictionary = readDictionary(join(work, 'halvok-kx.txt'));
    indexUrl = pathToFileURL(join(work, kIndexName)).href;

    context = await chromium.launchPersistentContext(profile, {
      executablePath: findChromium(),
      headless: true,
      chromiumSandbox: true,  // left on: chromiumArgs() turns it off for root alone
      args: chromiumArgs(),
      viewport: { width: 1000, height: 700 },
    });
    page = context.pages()[0] ?? (await context.newPage());
    cdp = await context.newCDPSession(page);
    await cdp.send('DOM.enable');
    await cdp.send('CSS.enable');
  });

  after(async () => {
    await context?.close();
    if (profile) rmSync(profile, { recursive: true, force: true });
    if (work) rmSync(work, { recursive: true, force: true });
  });

  // Every link of the document that is open: its href as written and as resolved, and its text.
  const links = () =>
    page.$$eval('a', (anchors) =>
      anchors.map((a) => ({ attribute: a.getAttribute('href'), url: a.href, text: a.textContent })),
    );

  // The statistics line, as laid out: four lines of the dictionary's header.
  const statisticsLines = () => [
    `${rendered(dictionary.header.entries)} entries`,
    rendered(dictionary.header.name),
    rendered(dictionary.header.code),
    rendered(dictionary.header.conv),
  ];

  // True when `wanted` appears in `lines` in order, each as a whole line.
  const inOrder = (lines, wanted) => {
    let at = 0;
    for (const line of lines) if (at < wanted.length && line === wanted[at]) ++at;
    return at === wanted.length;
  };

  // Checks the open document is the index, with one link per page, the read-me link last.
  async function checkIndex() {
    assert.equal(page.url(), indexUrl);
    const all = await links();
    const pages = dictionary.pages;
    assert.equal(all.length, pages.length + 1, 'the index holds one link per page and the read-me link');
    for (let n = 0; n < pages.length; ++n) {
      const { key } = pages[n];
      assert.equal(all[n].attribute, `${key}.htm`, `link ${n + 1} of the index`);
      assert.equal(all[n].url, pageUrl(key), `link ${n + 1} of the index, resolved`);
      assert.equal(all[n].text, referenceText(key), `text of link ${n + 1} of the index`);
    }
    assert.deepEqual(all.at(-1), { attribute: kReadMeName, url: pathToFileURL(join(work, kReadMeName)).href, text: kReadMeText });
    const lines = (await page.innerText('body')).split('\n').map(rendered);
    assert.ok(lines.includes('HALVOK'), 'the index shows its heading');
    assert.ok(inOrder(lines, statisticsLines()), 'the index shows the dictionary header');
  }

  it('runs the program, which writes the index and one page per key', () => {
    const written = readdirSync(work).filter((name) => name.endsWith('.htm')).sort();
    const expected = dictionary.pages.map(({ key }) => `${key}.htm`).sort();
    assert.deepEqual(written, expected);
    assert.ok(readdirSync(work).includes(kIndexName));
  });

  it('shows an index with one link per page written, in the order of the dictionary', async () => {
    const response = await page.goto(indexUrl);
    assert.ok(response === null || response.ok());
    await checkIndex();
  });

  // The pages to follow: first and last, eight spread between, and some picked for what they
  // hold: the keys padded with blanks, the page with most entries, an entry line cut inside a
  // multi-byte character, and an entry line of blanks only.
  function samplePositions() {
    const pages = dictionary.pages;
    const picked = new Set([0, pages.length - 1]);
    for (let k = 1; k <= 8; ++k) picked.add(Math.floor((k * (pages.length - 1)) / 9));
    pages.forEach(({ key }, n) => {
      if (!/^[0-9]{5}$/.test(key)) picked.add(n);
    });
    let largest = 0;
    pages.forEach(({ texts }, n) => {
      if (texts.length > pages[largest].texts.length) largest = n;
    });
    picked.add(largest);
    const cutInside = pages.findIndex(({ texts }) => texts.some((t) => utf8.decode(t).endsWith('\uFFFD')));
    const blankOnly = pages.findIndex(({ key, texts }) => /^[0-9]{5}$/.test(key) && texts.some((t) => rendered(t.toString('latin1')) === ''));
    assert.notEqual(cutInside, -1, 'the sample has an entry line cut inside a character');
    assert.notEqual(blankOnly, -1, 'the sample has an entry line of blanks');
    picked.add(cutInside);
    picked.add(blankOnly);
    return [...picked].sort((a, b) => a - b);
  }

  it('follows a sample of the index links to pages that show their character, entries and back-link', async (t) => {
    const positions = samplePositions();
    assert.ok(positions.length >= 10);
    t.diagnostic(`pages followed: ${positions.map((n) => JSON.stringify(dictionary.pages[n].key)).join(' ')}`);
    for (const n of positions) {
      const { key, texts } = dictionary.pages[n];
      const what = `page ${JSON.stringify(`${key}.htm`)} (link ${n + 1} of ${dictionary.pages.length})`;
      if (page.url() !== indexUrl) await page.goto(indexUrl);

      // Follow the link as a person would: click it.
      await Promise.all([page.waitForURL(pageUrl(key)), page.locator('a').nth(n).click()]);
      assert.equal(page.url(), pageUrl(key), what);

      // Its two links: the back-link and the read-me link.
      const all = await links();
      assert.deepEqual(all.map((l) => l.attribute), [kIndexName, kReadMeName], `${what}: its links`);
      assert.deepEqual(all.map((l) => l.text), [kBackLinkText, kReadMeText], `${what}: its link texts`);

      // The title: the layout gives " &#KEY; " in a blue font of size 6.
      const titles = await page.$$eval('font[color="#0000FF"]', (fonts) => fonts.map((f) => f.textContent));
      assert.deepEqual(titles, [` ${referenceText(key)} `], `${what}: the title`);
      if (isPrintable(key)) {
        // The character is drawn from a font that holds it, not as a missing-glyph box,
        // whenever the machine has such a font at all.
        const codeName = `U+${Number(key).toString(16).toUpperCase()}`;
        const covering = familiesCovering(Number(key));
        if (covering.size === 0) {
          t.diagnostic(`${what}: no installed font holds ${codeName}; its title shows a missing-glyph box`);
        } else {
          const { root } = await cdp.send('DOM.getDocument');
          const { nodeId } = await cdp.send('DOM.querySelector', { nodeId: root.nodeId, selector: 'font[color="#0000FF"]' });
          const { fonts } = await cdp.send('CSS.getPlatformFontsForNode', { nodeId });
          assert.ok(
            fonts.some((font) => covering.has(font.familyName)),
            `${what}: the title is drawn with ${fonts.map((f) => f.familyName).join(', ')}, which lacks ${codeName}`,
          );
        }
      }

      // Every entry line: "<br>" and the 194 columns of entry text, in file order, all before
      // the back-link (the statistics line after it has line breaks of its own).
      const afterBreaks = await page.$$eval('br', (breaks, index) => {
        const backLink = document.querySelector(`a[href="${index}"]`);
        return breaks
          .filter((br) => backLink && br.compareDocumentPosition(backLink) & Node.DOCUMENT_POSITION_FOLLOWING)
          .map((br) => (br.nextSibling && br.nextSibling.nodeType === Node.TEXT_NODE ? br.nextSibling.data : null));
      }, kIndexName);
      assert.equal(afterBreaks.length, texts.length, `${what}: one line break per entry`);
      texts.forEach((text, e) => {
        const expected = utf8.decode(text);
        const got = afterBreaks[e];
        assert.ok(got !== null && got.startsWith(expected) && got.slice(expected.length).trim() === '',
          `${what}: entry ${e + 1} is ${JSON.stringify(got)}, not ${JSON.stringify(expected)}`);
      });
      const lines = (await page.innerText('body')).split('\n').map(rendered);
      const shown = texts.map((t) => rendered(utf8.decode(t))).filter((t) => t !== '');
      assert.ok(inOrder(lines, shown), `${what}: every entry line is shown, each on a line of its own`);
      assert.ok(inOrder(lines, statisticsLines()), `${what}: the dictionary header is shown`);

      // The back-link, leading to the index again.
      await Promise.all([page.waitForURL(indexUrl), page.getByText(kBackLinkText, { exact: true }).click()]);
      assert.equal(page.url(), indexUrl, `${what}: the back-link leads to the index`);
      assert.equal(await page.locator('a').count(), dictionary.pages.length + 1, `${what}: the back-link leads to the whole index`);
    }
  });

  it('saves pictures of the index and of a page when asked', { skip: process.env.HALVOK_SCREENSHOTS !== '1' }, async () => {
    const folder = resolve(process.env.HALVOK_SCREENSHOT_DIR ?? join(here, '..', '..', 'docs', 'images'));
    mkdirSync(folder, { recursive: true });
    await page.goto(indexUrl);
    await page.screenshot({ path: join(folder, 'index.png') });
    // The page of the character for "person" (six entries in the sample), else the first page.
    const shown = dictionary.pages.find(({ key }) => key === '20154') ?? dictionary.pages[0];
    await page.goto(pageUrl(shown.key));
    await page.screenshot({ path: join(folder, 'page.png') });
  });
});
