// The page's side of the entry form: the port's operations over the page's
// controls, and the controls' events handed to the core. Every rule (which
// key is refused, what Calculate writes, which field empties, the message)
// is the core's; nothing here decides any of them.
//
// This script runs in the page's head, before the controls exist, and
// listens at the document: no key can reach a field before the handlers.
'use strict';

(() => {
  const byId = (id) => document.getElementById(id);
  const fieldIds = ['rEdit', 'zEdit'];  // the core's field numbers: 0 is r, 1 is z
  const fieldOf = (target) => fieldIds.indexOf(target && target.id);
  const fields = [null, null].map((_, field) => () => byId(fieldIds[field]));

  // ---- The port ----

  let audio = null;
  let washTimer = 0;

  function beep() {
    try {
      audio = audio || new AudioContext();
      const tone = audio.createOscillator();
      const volume = audio.createGain();
      tone.frequency.value = 880;
      volume.gain.value = 0.1;
      tone.connect(volume).connect(audio.destination);
      tone.start();
      tone.stop(audio.currentTime + 0.1);
    } catch (error) {
      // No sound here; the wash below still shows the beep.
    }
    // As on the desktop, a 150 ms wash over the focused control, since no
    // one can tell whether a sound was heard.
    const target = document.activeElement && document.activeElement !== document.body ? document.activeElement : null;
    if (!target) return;
    document.querySelectorAll('.beep').forEach((element) => element.classList.remove('beep'));
    clearTimeout(washTimer);
    target.classList.add('beep');
    washTimer = setTimeout(() => target.classList.remove('beep'), 150);
  }

  const port = {
    text: (field) => fields[field]().value,
    setText: (field, text) => { fields[field]().value = text; },
    setDescriptionVisible: (visible) => { byId('describeTxt').hidden = !visible; },
    beep,
    showMessage: (text) => {
      byId('MessageText').textContent = text;
      byId('MessageBox').showModal();
    },
  };

  // ---- Keys ----

  // The key's text as the desktop's field reports it to the key filter:
  // Backspace 8, Tab 9 (also with Shift), Return 13, Escape 27, Delete 127,
  // a key that types one character that character, and nothing for keys
  // that type none (arrows, Home, modifiers alone), which never reach the
  // filter. A chord with Ctrl or Meta is a command of the browser, as the
  // editing shortcuts are the menu bar's on the desktop.
  const controlCodes = { Backspace: '\b', Tab: '\t', Enter: '\r', Escape: '\x1b', Delete: '\x7f' };

  function keyText(event) {
    if (Object.prototype.hasOwnProperty.call(controlCodes, event.key)) return controlCodes[event.key];
    if ((event.ctrlKey || event.metaKey) && !event.getModifierState('AltGraph')) return '';
    return [...event.key].length === 1 ? event.key : '';
  }

  // On-screen keyboards often report their keys as "Unidentified"; what they
  // type arrives as an input event, whose text goes to the filter instead.
  // Pasted, dropped and cut text passes no filter, as on the desktop.
  function inputText(event) {
    switch (event.inputType) {
      case 'insertText':
      case 'insertCompositionText':
        return event.data || '';
      case 'deleteContentBackward':
      case 'deleteWordBackward':
      case 'deleteSoftLineBackward':
      case 'deleteHardLineBackward':
        return '\b';
      case 'deleteContentForward':
      case 'deleteWordForward':
      case 'deleteSoftLineForward':
      case 'deleteHardLineForward':
        return '\x7f';
      case 'insertLineBreak':
      case 'insertParagraph':
        return '\r';
      default:
        return null;
    }
  }

  // ---- The core, and the time before it ----

  // The page shows before the core has loaded. What is typed and pressed in
  // the meantime is kept, in order, and handed to the core when it comes:
  // nothing is lost, and nothing passes unfiltered. The fields do not change
  // until then; the core's answers (a beep, a result, the message) come then.
  let core = null;
  const waiting = [];
  const withCore = (action) => (core ? action() : waiting.push(action));
  const refused = (field, text) => core.ccall('quenmar_key_down', 'number', ['number', 'string'], [field, text]) !== 0;

  // Text put into a field as the browser's editing puts it: in place of the
  // selection, as much as the field has room for.
  function insert(input, text) {
    const start = input.selectionStart;
    const end = input.selectionEnd;
    const room = input.maxLength - (input.value.length - (end - start));
    if (room > 0) input.setRangeText([...text].slice(0, room).join(''), start, end, 'end');
  }

  // What a key that the filter let through, kept while the core loaded, does
  // to its field: Backspace and Delete remove the selection or the character
  // before or after the caret; a typing key inserts its text. Tab moved the
  // focus when it was pressed; Return and Escape edit nothing.
  function edit(input, text) {
    if (text === '\b' || text === '\x7f') {
      let start = input.selectionStart;
      let end = input.selectionEnd;
      if (start === end && text === '\b') start = Math.max(0, start - 1);
      if (start === end && text === '\x7f') end = Math.min(input.value.length, end + 1);
      input.setRangeText('', start, end, 'end');
    } else if (!/[\0-\x1f\x7f]/.test(text)) {
      insert(input, text);
    }
  }

  // Per field: the key being pressed has been through the filter (or is
  // kept for it), and the field before an input that could not be cancelled.
  const judged = [false, false];
  const before = [null, null];
  const keep = (input, field, text) => waiting.push(() => { if (!refused(field, text)) edit(input, text); });

  document.addEventListener('keydown', (event) => {
    const field = fieldOf(event.target);
    if (field < 0) return;
    judged[field] = false;
    if (event.isComposing) return;
    const text = keyText(event);
    if (text === '') return;
    judged[field] = true;
    setTimeout(() => { judged[field] = false; });
    if (core) {
      if (refused(field, text)) event.preventDefault();
      return;
    }
    // Tab still moves the focus at once; the keys after it are the next control's.
    if (text !== '\t') event.preventDefault();
    keep(event.target, field, text);
  });

  document.addEventListener('beforeinput', (event) => {
    const input = event.target;
    const field = fieldOf(input);
    if (field < 0 || judged[field]) return;
    const text = inputText(event);
    if (core) {
      if (text === null || !refused(field, text)) return;
    } else if (text !== null) {
      keep(input, field, text);
    } else if (event.inputType.startsWith('insertFrom') && event.data) {
      // Pasted or dropped: no filter, as always, but in its turn.
      const data = event.data;
      waiting.push(() => insert(input, data));
    } else {
      return;
    }
    if (event.cancelable) {
      event.preventDefault();
    } else {
      before[field] = { value: input.value, start: input.selectionStart, end: input.selectionEnd };
    }
  });

  document.addEventListener('input', (event) => {
    const field = fieldOf(event.target);
    if (field < 0 || before[field] === null) return;
    const { value, start, end } = before[field];
    before[field] = null;
    event.target.value = value;
    event.target.setSelectionRange(start, end);
  });

  // ---- Buttons and dialogs ----

  const clicks = {
    CalcBtn: () => withCore(() => core._quenmar_calculate()),
    ClearBtn: () => withCore(() => core._quenmar_clear()),
    qBtn: () => withCore(() => core._quenmar_describe()),
    MessageOk: () => byId('MessageBox').close(),
    About: () => byId('SplashWnd').showModal(),
  };
  document.addEventListener('click', (event) => {
    const button = event.target.closest && event.target.closest('button');
    if (button && Object.prototype.hasOwnProperty.call(clicks, button.id)) clicks[button.id]();
  });

  document.addEventListener('pointerdown', (event) => {
    const target = event.target.closest ? event.target : null;
    if (target && target.closest('#qBtn')) {
      if (!core) {
        waiting.push(() => core._quenmar_describe_mouse_down());
      } else if (core._quenmar_describe_mouse_down() !== 0) {
        event.preventDefault();
      }
    }
    // A press in About, or outside it, hides it again.
    if (target && target.closest('#SplashWnd')) byId('SplashWnd').close();
  });

  document.addEventListener('keydown', (event) => {
    const dialog = event.target.closest ? event.target.closest('dialog') : null;
    if (!dialog) return;
    if (dialog.id === 'SplashWnd') {
      // Any key hides About.
      dialog.close();
    } else if (event.key === 'Enter') {
      // Return dismisses the message wherever its focus is, as Escape does.
      event.preventDefault();
      dialog.close();
    }
  });

  // The core's loader runs after this script, with the page. The WebAssembly
  // is at the address the page preloads it from (revised by its contents).
  const locateFile = () => document.querySelector('link[rel="preload"][as="fetch"]').href;
  document.addEventListener('DOMContentLoaded', () => createQuenmarCore({ port, locateFile }).then((loaded) => {
    core = loaded;
    byId('describeTxt').textContent = core.ccall('quenmar_description', 'string', [], []);
    waiting.splice(0).forEach((action) => action());
    performance.mark('quenmar-usable');
    // Offline after the first visit: the service worker keeps the site. It
    // comes once the page is usable, so that its downloads never delay the
    // page's own.
    if ('serviceWorker' in navigator) navigator.serviceWorker.register('sw.js').catch(() => {});
  }));
})();
