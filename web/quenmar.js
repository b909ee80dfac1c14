// The page's side of the entry form: the port's operations over the page's
// controls, and the controls' events handed to the core. Every rule (which
// key is refused, what Calculate writes, which field empties, the message)
// is the core's; nothing here decides any of them.
'use strict';

(() => {
  const byId = (id) => document.getElementById(id);
  const fields = [byId('rEdit'), byId('zEdit')];  // the core's field numbers: 0 is r, 1 is z
  const description = byId('describeTxt');
  const message = byId('MessageBox');
  const splash = byId('SplashWnd');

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
    text: (field) => fields[field].value,
    setText: (field, text) => { fields[field].value = text; },
    setDescriptionVisible: (visible) => { description.hidden = !visible; },
    beep,
    showMessage: (text) => {
      byId('MessageText').textContent = text;
      message.showModal();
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

  function whenReady(core) {
    description.textContent = core.ccall('quenmar_description', 'string', [], []);
    const refused = (field, text) => core.ccall('quenmar_key_down', 'number', ['number', 'string'], [field, text]) !== 0;

    fields.forEach((input, field) => {
      let judged = false;  // the key being pressed has been through the filter
      let before = null;   // the field before a refused input that could not be cancelled

      input.addEventListener('keydown', (event) => {
        judged = false;
        if (event.isComposing) return;
        const text = keyText(event);
        if (text === '') return;
        judged = true;
        setTimeout(() => { judged = false; });
        if (refused(field, text)) event.preventDefault();
      });

      input.addEventListener('beforeinput', (event) => {
        if (judged) return;
        const text = inputText(event);
        if (text === null || !refused(field, text)) return;
        if (event.cancelable) {
          event.preventDefault();
        } else {
          before = { value: input.value, start: input.selectionStart, end: input.selectionEnd };
        }
      });

      input.addEventListener('input', () => {
        if (before === null) return;
        input.value = before.value;
        input.setSelectionRange(before.start, before.end);
        before = null;
      });
    });

    byId('CalcBtn').addEventListener('click', () => core._quenmar_calculate());
    byId('ClearBtn').addEventListener('click', () => core._quenmar_clear());
    const question = byId('qBtn');
    question.addEventListener('pointerdown', (event) => {
      if (core._quenmar_describe_mouse_down() !== 0) event.preventDefault();
    });
    question.addEventListener('click', () => core._quenmar_describe());
    performance.mark('quenmar-usable');
  }

  // Until the core is there, the fields take no keys: none may pass unfiltered.
  let coreReady = false;
  function holdKeys(event) {
    if (!coreReady) event.preventDefault();
  }
  fields.forEach((input) => {
    input.addEventListener('keydown', holdKeys);
    input.addEventListener('beforeinput', holdKeys);
  });

  // ---- Dialogs ----

  // Return dismisses the message wherever its focus is, as Escape does.
  byId('MessageOk').addEventListener('click', () => message.close());
  message.addEventListener('keydown', (event) => {
    if (event.key === 'Enter') {
      event.preventDefault();
      message.close();
    }
  });

  // About shows the splash; a key or a press in it hides it again.
  byId('About').addEventListener('click', () => splash.showModal());
  splash.addEventListener('keydown', () => splash.close());
  splash.addEventListener('pointerdown', () => splash.close());

  createQuenmarCore({ port }).then((core) => {
    coreReady = true;
    whenReady(core);
  });

  // Offline after the first visit. The pictures came before the service
  // worker did; asked for once more through it, they are kept as well.
  function keepPictures() {
    document.querySelectorAll('img').forEach((picture) => {
      if (picture.currentSrc) fetch(picture.currentSrc).catch(() => {});
    });
  }
  if ('serviceWorker' in navigator) {
    navigator.serviceWorker.register('sw.js').then(() => {
      if (navigator.serviceWorker.controller) {
        keepPictures();
      } else {
        navigator.serviceWorker.addEventListener('controllerchange', keepPictures, { once: true });
      }
    }, () => {});
  }
})();
