// A pupil's own page (the link on their card): remembered in this browser,
// so that the pupils' pages can lead back to it, and the results not yet
// sent are sent from here too.

import {watchOutbox} from './outbox.js';

const PUPIL_KEY = 'rikomin-pupil-link';
const main = document.getElementById('pupil-home');
const waiting = document.getElementById('outbox');

if (main) {
  try {
    localStorage.setItem(PUPIL_KEY, new URL(main.dataset.pupilLink, location.href).href);
  } catch {
    // A browser that keeps nothing: the card opens the page again.
  }
}
if (waiting) {
  watchOutbox((count) => {
    waiting.hidden = count === 0;
    waiting.textContent = `まだ おくっていない こたえが ${count}こ あるよ。つながったら おくるね。`;
  });
}
