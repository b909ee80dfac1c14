// Drives Firefox ESR for the Python checks (browsers.py): puppeteer-core over
// WebDriver BiDi, one JSON command a line on standard input, one JSON answer
// a line on standard output.
'use strict';

const puppeteer = require('puppeteer-core');
const readline = require('readline');

async function main() {
  const [executable, profile, prefs] = process.argv.slice(2);
  const browser = await puppeteer.launch({
    browser: 'firefox',
    protocol: 'webDriverBiDi',
    executablePath: executable,
    headless: true,
    userDataDir: profile,
    defaultViewport: { width: 800, height: 600 },
    extraPrefsFirefox: {
      // A closed network: nothing of the browser's own may go out.
      'app.update.enabled': false,
      'browser.safebrowsing.malware.enabled': false,
      'browser.safebrowsing.phishing.enabled': false,
      'network.captive-portal-service.enabled': false,
      'network.connectivity-service.enabled': false,
      // The user's own settings a check asks for (text sizes).
      ...JSON.parse(prefs || '{}'),
    },
  });
  const page = (await browser.pages())[0] || (await browser.newPage());

  const commands = {
    goto: ({ url }) => page.goto(url, { waitUntil: 'domcontentloaded' }).then(() => null),
    reload: () => page.reload({ waitUntil: 'domcontentloaded' }).then(() => null),
    run: ({ expression }) => page.evaluate(expression),
    press: ({ key, modifiers }) => chord(key, modifiers || []),
    type: ({ text }) => page.keyboard.type(text),
    click: ({ id }) => page.click(`#${id}`),
    clickAt: ({ x, y }) => page.mouse.click(x, y),
    move: ({ x, y }) => page.mouse.move(x, y),
    screenshot: ({ path, clip }) => page.screenshot({ path, clip }).then(() => null),
    viewport: ({ width, height, ratio }) => page.setViewport({ width, height, deviceScaleFactor: ratio || 1 }),
  };

  async function chord(key, modifiers) {
    for (const modifier of modifiers) await page.keyboard.down(modifier);
    await page.keyboard.press(key);
    for (const modifier of modifiers.reverse()) await page.keyboard.up(modifier);
    return null;
  }

  const lines = readline.createInterface({ input: process.stdin });
  for await (const line of lines) {
    const command = JSON.parse(line);
    if (command.op === 'quit') break;
    let answer;
    try {
      const value = await commands[command.op](command);
      answer = { ok: true, value: value === undefined ? null : value };
    } catch (error) {
      answer = { ok: false, error: String(error && error.stack ? error.stack : error) };
    }
    process.stdout.write(JSON.stringify(answer) + '\n');
  }
  await browser.close();
}

main().catch((error) => {
  process.stderr.write(String(error && error.stack ? error.stack : error) + '\n');
  process.exit(1);
});
