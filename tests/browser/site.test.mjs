// End-to-end test of the sample site in a real browser.
//
//   node site.test.mjs PROGRAM MAKE_SAMPLE
//
// Two sites, each in a new temporary folder: the sample dictionary in UTF-8 (MAKE_SAMPLE DIR)
// and the Japanese one in EUC-JP, whose keys include Greek and Cyrillic letters below 10000,
// padded with blanks (MAKE_SAMPLE --euc-jp DIR); the code field of each names its character
// set. PROGRAM (halvok-kx) runs in each folder, and the site is opened from file:// in headless
// Chromium. The index must hold one link per page written, in the order the keys first occur
// in the dictionary, and every one of its links must lead to a file that exists; a sample of
// the links (first, last, some in between and a few chosen for what they hold) is followed,
// and on each page the title must show the key's character, every entry line of the key must
// be there and the back-link must lead to the index again. Each site must be read in the
// character set its dictionary names: on the index and on every page followed, all of them
// for the Japanese site, document.characterSet is that encoding and the entries read as the
// dictionary's characters.
//
// The same site is then served over HTTP, from a server of this test on 127.0.0.1 that sends
// every file as a bare "text/html", no charset: what a plain static server does. Chromium
// reads such a page in the character set the page itself declares, or else in its default
// (windows-1252), where "人 rén" in UTF-8 shows as "äºº rÃ©n". There the index and the sample
// of pages must be read as they are from file://, and a few entries known by heart must show
// their characters.
//
// What a page must hold is worked out here from the dictionary file (the program's input)
// and from the literal texts of the page layout, never from the pages themselves.
//
// Every wait has a limit, so a site that is broken fails within seconds: a navigation or a
// check on a page gives up after kStepMs, the program and make-sample must end within kRunMs,
// and the whole test ends, failed, after kOverallMs, below the limit ctest puts on it.
//
// Chromium is taken from HALVOK_CHROMIUM, else from PATH (chromium-headless-shell, chromium,
// chromium-browser).
// With HALVOK_SCREENSHOTS=1 the test also saves pictures of the index and of one page to
// HALVOK_SCREENSHOT_DIR (default: docs/images of the source tree).

import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { createServer } from 'node:http';
import { accessSync, constants, existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs';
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

// ---- how long anything may take ----

const kStepMs = 10_000;      // one navigation, click or wait on a page
const kRunMs = 20_000;       // one run of the program or of make-sample
const kLaunchMs = 30_000;    // Chromium's start
const kOverallMs = 150_000;  // the whole test (ctest's limit is 180 s)
const kUnopenedAtMost = 3;   // pages that do not open before the test stops opening more

setTimeout(() => {
  console.error(`the browser test did not end within ${kOverallMs / 1000} s`);
  process.exit(1);
}, kOverallMs).unref();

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

const utf8 = new TextDecoder('utf-8');

// The two sample dictionaries: how make-sample is asked for each, the character set its texts
// are in, the encoding the pages must declare (the one its code field names), whether every
// page is opened or only a sample of them (the UTF-8 site has ten times the pages), and entries
// known by heart: the text a page must show and the same bytes as windows-1252 reads them,
// which it must not.
const kSites = [
  {
    title: 'the UTF-8 sample site', args: [], texts: 'utf-8', declared: 'UTF-8', everyPage: false, screenshots: true,
    known: [
      { key: '20154', shows: '人 rén man', misread: 'äºº rÃ©n man' },
      { key: '40845', shows: '龍 lóng dragon', misread: 'é¾\u008d lÃ³ng dragon' },
    ],
  },
  {
    title: 'the EUC-JP sample site', args: ['--euc-jp'], texts: 'euc-jp', declared: 'EUC-JP', everyPage: true, screenshots: false,
    known: [
      { key: '23665', shows: '山 [やま] mountain', misread: '»³ [¤ä¤Þ] mountain' },
      { key: '  916', shows: 'Δ [デルタ] Greek capital letter delta', misread: '¦¤ [¥Ç¥ë¥¿] Greek capital letter delta' },
    ],
  },
];

// Serves the files of `folder` that a site is made of (names ending in .htm or .html) on
// 127.0.0.1, at a port the system picks, each as a bare "text/html" with no charset; anything
// else is not found. Resolves to the listening server.
function serveSite(folder) {
  const server = createServer((request, response) => {
    let name = null;
    try {
      name = decodeURIComponent(new URL(request.url, 'http://127.0.0.1').pathname.slice(1));
    } catch {
      // a malformed escape: not found
    }
    let body = null;
    if (request.method === 'GET' && name !== null && /^[^/\\]+\.html?$/.test(name)) {
      try {
        body = readFileSync(join(folder, name));
      } catch {
        // no such file: not found
      }
    }
    if (body === null) {
      response.writeHead(404, { 'Content-Type': 'text/plain' });
      response.end('not found\n');
      return;
    }
    response.writeHead(200, { 'Content-Type': 'text/html', 'Content-Length': body.length });
    response.end(body);
  });
  return new Promise((listening, failed) => {
    server.once('error', failed);
    server.listen(0, '127.0.0.1', () => listening(server));
  });
}

// A fixed-width field of `line` from byte `start`, padded with blanks like the program's read.
function field(line, start, width) {
  const out = Buffer.alloc(width, 0x20);
  line.copy(out, 0, Math.min(start, line.length), Math.min(start + width, line.length));
  return out;
}

// The dictionary file: its header line and its entries grouped by key, keys in the order
// they first occur, entries in file order.
function readDictionary(path, decoder) {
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
      name: decoder.decode(field(header, 7, 48)),
      code: decoder.decode(field(header, 55, 24)),
      conv: decoder.decode(field(header, 80, 41)),
    },
    pages: [...pages.values()],
  };
}

// The keys of the samples: decimal digits with blanks before or after them.
function keyDigits(key) {
  const match = /^ *([0-9]+) *$/.exec(key);
  if (!match) throw new Error(`key ${JSON.stringify(key)} is not digits with blanks around them`);
  return match[1];
}

// The link target of a key's page in the index: each blank written as %20.
function linkTarget(key) {
  keyDigits(key);
  return key.replaceAll(' ', '%20');
}

// What the HTML parser makes of "&#" DIGITS ";": the one code point. Keys outside what the
// samples hold are refused here rather than guessed at.
function referenceText(key) {
  const code = Number(keyDigits(key));
  const plain = code > 0 && code <= 0x10ffff && !(code >= 0x80 && code <= 0x9f) && !(code >= 0xd800 && code <= 0xdfff);
  if (!plain) throw new Error(`key ${JSON.stringify(key)} names a code point the parser replaces`);
  return String.fromCodePoint(code);
}

// The key's character, as a person sees it: a printable code point (not a control).
function isPrintable(key) {
  const code = Number(keyDigits(key));
  return code > 0x20 && !(code >= 0x7f && code <= 0x9f);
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

for (const site of kSites) describe(`${site.title} in headless Chromium`, () => {
  const decoder = new TextDecoder(site.texts);
  let work;       // the temporary folder holding the site
  let profile;    // Chromium's new, empty user data folder
  let dictionary;
  let context;
  let page;
  let cdp;
  let indexUrl;
  let server;     // the HTTP server of the folder
  let httpBase;   // its address, "http://127.0.0.1:PORT/"

  const pageUrl = (key) => pathToFileURL(join(work, `${key}.htm`)).href;
  // A file of the site over HTTP: its name with every byte but letters, digits and "-_.!~*'()" escaped.
  const httpUrl = (name) => httpBase + encodeURIComponent(name);

  // Where the site is opened from: the index, and what the browser must resolve a page's link
  // and the read-me link to there.
  const fromFile = {
    name: 'file://',
    index: () => indexUrl,
    page: pageUrl,
    readMe: () => pathToFileURL(join(work, kReadMeName)).href,
  };
  const overHttp = {
    name: 'HTTP',
    index: () => httpUrl(kIndexName),
    page: (key) => httpUrl(`${key}.htm`),
    readMe: () => httpUrl(kReadMeName),
  };

  before(async () => {
    work = mkdtempSync(join(tmpdir(), 'halvok-site-'));
    profile = mkdtempSync(join(tmpdir(), 'halvok-chromium-'));
    execFileSync(makeSample, [...site.args, work], { stdio: ['ignore', 'ignore', 'inherit'], timeout: kRunMs });
    const run = spawnSync(program, [], { cwd: work, encoding: 'latin1', maxBuffer: 64 << 20, timeout: kRunMs });
    assert.equal(run.error, undefined, `could not start ${program}, or it did not end within ${kRunMs / 1000} s`);
    // The samples' long lines, and those cut inside a character of their own set, are all it tells.
    assert.match(run.stderr,
                 /^note: \d+ entry lines are longer than 199 columns[^\n]*\n(note: \d+ entry lines end inside an? (UTF-8|EUC-JP) character[^\n]*\n)?$/,
                 'the program wrote to standard error more than the notes of its long lines');
    assert.equal(run.status, 0, 'the program did not end with status 0');
    const consoleLines = run.stdout.split('\n');
    assert.equal(consoleLines[0], kFirstConsoleLine);
    assert.equal(consoleLines.at(-2), kLastConsoleLine);

    dictionary = readDictionary(join(work, 'halvok-kx.txt'), decoder);
    indexUrl = pathToFileURL(join(work, kIndexName)).href;
    server = await serveSite(work);
    httpBase = `http://127.0.0.1:${server.address().port}/`;

    context = await chromium.launchPersistentContext(profile, {
      executablePath: findChromium(),
      headless: true,
      chromiumSandbox: true,  // left on: chromiumArgs() turns it off for root alone
      args: chromiumArgs(),
      viewport: { width: 1000, height: 700 },
      timeout: kLaunchMs,
    });
    context.setDefaultTimeout(kStepMs);
    context.setDefaultNavigationTimeout(kStepMs);
    page = context.pages()[0] ?? (await context.newPage());
    cdp = await context.newCDPSession(page);
    await cdp.send('DOM.enable');
    await cdp.send('CSS.enable');
  });

  after(async () => {
    // A page still loading (a file that never ends, say) can hold up the close: it gets one
    // step's time, and Chromium is ended with the test otherwise.
    await Promise.race([context?.close(), new Promise((done) => setTimeout(done, kStepMs).unref())]);
    if (server) {
      server.closeAllConnections();
      server.close();
    }
    if (profile) rmSync(profile, { recursive: true, force: true });
    if (work) rmSync(work, { recursive: true, force: true });
  });

  // Every link of the document that is open: its href as written and as resolved, and its text.
  const links = () =>
    page.$$eval('a', (anchors) =>
      anchors.map((a) => ({ attribute: a.getAttribute('href'), url: a.href, text: a.textContent })),
    );

  const characterSet = () => page.evaluate(() => document.characterSet);

  // Opens a new tab, or the index in a new tab, which no navigation that an earlier failed test left going
  // (to an error page, say) can interrupt.
  async function newTab() {
    await page.close();
    page = await context.newPage();
    cdp = await context.newCDPSession(page);
    await cdp.send('DOM.enable');
    await cdp.send('CSS.enable');
  }

  async function openIndex() {
    await newTab();
    await page.goto(indexUrl);
  }

  // Opens `url` of the HTTP server and checks it came as a bare "text/html": the character set
  // the browser reads it in then comes from the page alone.
  async function openOverHttp(url) {
    const response = await page.goto(url);
    assert.equal(response?.status(), 200, `${url}: the status`);
    assert.equal(response.headers()['content-type'], 'text/html', `${url}: the server sends no charset`);
  }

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

  // Counts of the character sets the browser read the opened documents in, for the report.
  const characterSets = new Map();
  const noteCharacterSet = (name) => characterSets.set(name, (characterSets.get(name) ?? 0) + 1);
  const characterSetReport = () => [...characterSets].map(([name, count]) => `${name} ${count}`).join(', ');

  // Checks the open document is the index opened from `place`, in the declared character set,
  // with one link per page, the read-me link last.
  async function checkIndex(place = fromFile) {
    assert.equal(page.url(), place.index());
    assert.equal(await characterSet(), site.declared, `the character set of the index from ${place.name}`);
    const all = await links();
    const pages = dictionary.pages;
    assert.equal(all.length, pages.length + 1, 'the index holds one link per page and the read-me link');
    for (let n = 0; n < pages.length; ++n) {
      const { key } = pages[n];
      assert.equal(all[n].attribute, `${linkTarget(key)}.htm`, `link ${n + 1} of the index`);
      assert.equal(all[n].url, place.page(key), `link ${n + 1} of the index, resolved`);
      assert.equal(all[n].text, referenceText(key), `text of link ${n + 1} of the index`);
    }
    assert.deepEqual(all.at(-1), { attribute: kReadMeName, url: place.readMe(), text: kReadMeText });
    const lines = (await page.innerText('body')).split('\n').map(rendered);
    assert.ok(lines.includes('HALVOK'), 'the index shows its heading');
    assert.ok(inOrder(lines, statisticsLines()), 'the index shows the dictionary header');
  }

  it('runs the program, which writes the index and one page per key', () => {
    const written = readdirSync(work).filter((name) => name.endsWith('.htm') && name !== kReadMeName).sort();
    const expected = dictionary.pages.map(({ key }) => `${key}.htm`).sort();
    assert.deepEqual(written, expected);
    assert.ok(readdirSync(work).includes(kIndexName));
    assert.ok(readdirSync(work).includes(kReadMeName), 'make-sample writes the read-me page beside the dictionary');
  });

  it('shows an index with one link per page written, in the order of the dictionary', async (t) => {
    const response = await page.goto(indexUrl);
    assert.ok(response === null || response.ok());
    t.diagnostic(`index read as ${await characterSet()}`);
    const texts = (await links()).slice(0, -1).map(({ text }) => text);
    const unlike = dictionary.pages.filter(({ key }, n) => texts[n] !== referenceText(key));
    t.diagnostic(`index link texts that are not the key's character: ${unlike.length}` +
      unlike.slice(0, 4).map(({ key }) => `, ${JSON.stringify(key)} shows ${JSON.stringify(texts[dictionary.pages.findIndex((p) => p.key === key)])}`).join(''));
    await checkIndex();
  });

  it('has an index whose every link leads to a file that exists', async (t) => {
    await openIndex();
    const all = await links();
    const dead = all.filter(({ url }) => !url.startsWith('file:') || !existsSync(fileURLToPath(url)));
    const shown = dead.slice(0, 12).map(({ attribute, url }) => `${JSON.stringify(attribute)} -> ${url.slice(url.lastIndexOf('/') + 1)}`);
    t.diagnostic(`index links: ${all.length}, dead: ${dead.length}${shown.length ? `: ${shown.join(', ')}` : ''}`);
    assert.equal(dead.length, 0, 'every link of the index leads to a file');
  });

  // Checks the open document is the page of `key`, in the declared character set, its title
  // the key's character and every entry line of the key there, read as the dictionary's
  // characters; returns what was wrong, an empty list when nothing was.
  async function pageProblems(key, texts) {
    const problems = [];
    const charset = await characterSet();
    noteCharacterSet(charset);
    if (charset !== site.declared) problems.push(`read as ${charset}, not ${site.declared}`);
    const titles = await page.$$eval('font[color="#0000FF"]', (fonts) => fonts.map((f) => f.textContent));
    const title = ` ${referenceText(key)} `;
    if (titles.length !== 1 || titles[0] !== title) {
      problems.push(`the title is ${JSON.stringify(titles)}, not ${JSON.stringify([title])}`);
    }
    // Every entry line: "<br>" and the 194 columns of entry text, in file order, all before
    // the back-link (the statistics line after it has line breaks of its own).
    const afterBreaks = await page.$$eval('br', (breaks, index) => {
      const backLink = document.querySelector(`a[href="${index}"]`);
      return breaks
        .filter((br) => backLink && br.compareDocumentPosition(backLink) & Node.DOCUMENT_POSITION_FOLLOWING)
        .map((br) => (br.nextSibling && br.nextSibling.nodeType === Node.TEXT_NODE ? br.nextSibling.data : null));
    }, kIndexName);
    if (afterBreaks.length !== texts.length) {
      problems.push(`${afterBreaks.length} line breaks, not one per entry (${texts.length})`);
      return problems;
    }
    const own = referenceText(key);
    texts.forEach((text, e) => {
      const expected = decoder.decode(text);
      const got = afterBreaks[e];
      if (!(got !== null && got.startsWith(expected) && got.slice(expected.length).trim() === '')) {
        problems.push(`entry ${e + 1} is ${JSON.stringify(got)}, not ${JSON.stringify(expected)}`);
      } else if (expected.trim() !== '' && !expected.startsWith(` ${own}`)) {
        // The samples open every entry with the key's own character (in the UTF-8 one, perhaps
        // the first of a compound).
        problems.push(`entry ${e + 1} does not open with ${own}: ${JSON.stringify(expected)}`);
      }
    });
    return problems;
  }

  // The pages to follow: first and last, eight spread between, and some picked for what they
  // hold: keys padded with blanks (all of them, or ten spread among them when there are more),
  // the page with most entries, an entry line cut inside a multi-byte character, and an entry
  // line of blanks only.
  function samplePositions() {
    const pages = dictionary.pages;
    const picked = new Set([0, pages.length - 1]);
    for (let k = 1; k <= 8; ++k) picked.add(Math.floor((k * (pages.length - 1)) / 9));
    const padded = [];
    pages.forEach(({ key }, n) => {
      if (!/^[0-9]{5}$/.test(key)) padded.push(n);
    });
    if (padded.length <= 10) {
      for (const n of padded) picked.add(n);
    } else {
      for (let k = 0; k < 10; ++k) picked.add(padded[Math.floor((k * (padded.length - 1)) / 9)]);
    }
    let largest = 0;
    pages.forEach(({ texts }, n) => {
      if (texts.length > pages[largest].texts.length) largest = n;
    });
    picked.add(largest);
    const cutInside = pages.findIndex(({ texts }) => texts.some((t) => decoder.decode(t).endsWith('\uFFFD')));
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

      // The character set, the title (" &#KEY; " in a blue font of size 6) and the entries.
      assert.deepEqual(await pageProblems(key, texts), [], what);
      if (isPrintable(key)) {
        // The character is drawn from a font that holds it, not as a missing-glyph box,
        // whenever the machine has such a font at all.
        const code = Number(keyDigits(key));
        const codeName = `U+${code.toString(16).toUpperCase()}`;
        const covering = familiesCovering(code);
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
      const lines = (await page.innerText('body')).split('\n').map(rendered);
      const shown = texts.map((t) => rendered(decoder.decode(t))).filter((t) => t !== '');
      assert.ok(inOrder(lines, shown), `${what}: every entry line is shown, each on a line of its own`);
      assert.ok(inOrder(lines, statisticsLines()), `${what}: the dictionary header is shown`);

      // The back-link, leading to the index again.
      await Promise.all([page.waitForURL(indexUrl), page.getByText(kBackLinkText, { exact: true }).click()]);
      assert.equal(page.url(), indexUrl, `${what}: the back-link leads to the index`);
      assert.equal(await page.locator('a').count(), dictionary.pages.length + 1, `${what}: the back-link leads to the whole index`);
    }
    t.diagnostic(`character sets of the pages followed: ${characterSetReport()}`);
  });

  // Every page the index links to, opened where the browser resolves the link, must be there
  // and read right. After kUnopenedAtMost pages that do not open, no more are tried.
  it('opens every page the index links to, each read in the declared character set', { skip: !site.everyPage }, async (t) => {
    characterSets.clear();
    await openIndex();
    const all = (await links()).slice(0, -1);
    const unopened = [];
    const wrong = [];
    const kinds = new Map();  // what was wrong -> pages
    for (let n = 0; n < dictionary.pages.length; ++n) {
      const { key, texts } = dictionary.pages[n];
      const what = `page ${JSON.stringify(`${key}.htm`)}`;
      try {
        await page.goto(all[n].url);
      } catch (error) {
        unopened.push(`${what}: ${error.message.split('\n')[0]}`);
        if (unopened.length === kUnopenedAtMost) break;
        await newTab();  // the failed navigation goes on to an error page
        continue;
      }
      const problems = await pageProblems(key, texts);
      if (problems.length > 0) wrong.push(`${what}: ${problems[0]}${problems.length > 1 ? ` (and ${problems.length - 1} more)` : ''}`);
      for (const kind of new Set(problems.map((p) => p.replace(/^(entry|read as|the title).*/, '$1')))) {
        kinds.set(kind, (kinds.get(kind) ?? 0) + 1);
      }
    }
    const stopped = unopened.length === kUnopenedAtMost ? ' (no more tried)' : '';
    t.diagnostic(`pages: ${dictionary.pages.length}, not opened: ${unopened.length}${stopped}, read wrong: ${wrong.length}` +
      [...kinds].map(([kind, count]) => `; ${kind} wrong: ${count}`).join(''));
    t.diagnostic(`character sets of the pages opened: ${characterSetReport()}`);
    for (const line of [...unopened.slice(0, 5), ...wrong.slice(0, 8)]) t.diagnostic(line);
    assert.deepEqual(unopened, [], 'every page the index links to opens');
    assert.deepEqual(wrong, [], 'every page is read in the declared character set, its title and entries as the dictionary holds them');
  });

  // ---- the same site over HTTP, with no charset in the headers ----

  it('is read in the declared character set when served over HTTP without a charset: the index', async (t) => {
    await newTab();
    await openOverHttp(overHttp.index());
    t.diagnostic(`index over HTTP read as ${await characterSet()}`);
    await checkIndex(overHttp);
  });

  it('is read in the declared character set when served over HTTP without a charset: a sample of the pages', async (t) => {
    characterSets.clear();
    await newTab();
    await openOverHttp(overHttp.index());
    const all = (await links()).slice(0, -1);
    const wrong = [];
    for (const n of samplePositions()) {
      const { key, texts } = dictionary.pages[n];
      const what = `page ${JSON.stringify(`${key}.htm`)} over HTTP`;
      await openOverHttp(all[n].url);  // the link as the browser resolved it on the index
      assert.equal(page.url(), overHttp.page(key), what);
      const problems = await pageProblems(key, texts);
      if (problems.length > 0) wrong.push(`${what}: ${problems[0]}${problems.length > 1 ? ` (and ${problems.length - 1} more)` : ''}`);
    }
    t.diagnostic(`character sets of the pages over HTTP: ${characterSetReport()}`);
    assert.deepEqual(wrong, [], 'every page is read in the declared character set, its title and entries as the dictionary holds them');
  });

  it('shows entries known by heart as their characters, from file:// and over HTTP', async () => {
    await newTab();
    for (const place of [fromFile, overHttp]) {
      for (const { key, shows, misread } of site.known) {
        const what = `page ${JSON.stringify(`${key}.htm`)} from ${place.name}`;
        if (place === overHttp) await openOverHttp(place.page(key));
        else await page.goto(place.page(key));
        const lines = (await page.innerText('body')).split('\n').map(rendered).filter((line) => line !== '');
        const shown = lines.join('\n');
        assert.ok(!shown.includes(misread), `${what} shows its bytes read as windows-1252: ${JSON.stringify(misread)}`);
        assert.ok(shown.includes(shows), `${what} shows ${JSON.stringify(lines.slice(0, 4))}, not ${JSON.stringify(shows)}`);
      }
    }
  });

  it('saves pictures of the index and of a page when asked', { skip: !site.screenshots || process.env.HALVOK_SCREENSHOTS !== '1' }, async () => {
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
