// The live preview: with script on, changing a setting redraws the previews
// and the links at once, without sending the form. Without script the form
// works as it is (the server draws the same page).
const form = document.getElementById('sheet-form');

// A fresh seed, as the server makes one: a whole number below 2^53, so it
// survives any JSON reader as well.
function freshSeed() {
    const words = new Uint32Array(2);
    crypto.getRandomValues(words);
    return String((words[0] & 0x1fffff) * 0x100000000 + words[1]);
}

function settings() {
    const data = new FormData(form);
    const params = new URLSearchParams();
    for (const name of ['kind', 'problems', 'sheets', 'name', 'answers', 'teacher', 'paper']) {
        const value = data.get(name);
        if (value !== null && value !== '') params.set(name, value);
    }
    return params;
}

let seed = document.getElementById('seed-shown')?.textContent ?? '';

function update() {
    const params = settings();
    const sheets = Number(params.get('sheets'));
    const max = Number(form.dataset.maxSheets);
    if (!params.get('kind') || !Number.isInteger(sheets) || sheets < 1 || sheets > max) return;
    const typed = form.elements.seed.value.trim();
    if (/^[0-9]+$/.test(typed)) seed = typed;
    else if (!seed) seed = freshSeed();
    params.set('seed', seed);
    // The server's page, asked for without reloading: it has the previews,
    // the links and the QR code for exactly these settings.
    const url = new URL('./?' + params.toString(), document.baseURI);
    fetch(url, { headers: { Accept: 'text/html' } })
        .then((response) => response.text())
        .then((html) => {
            const page = new DOMParser().parseFromString(html, 'text/html');
            const fresh = page.getElementById('result');
            if (!fresh) return;
            const old = document.getElementById('result');
            if (old) old.replaceWith(fresh);
            else form.after(fresh);
        })
        .catch(() => {});
}

if (form) {
    form.addEventListener('change', (event) => {
        // A new setting without a typed seed makes a new set.
        if (event.target.name !== 'seed' && !/^[0-9]+$/.test(form.elements.seed.value.trim())) seed = freshSeed();
        update();
    });
    document.getElementById('make')?.addEventListener('click', (event) => {
        event.preventDefault();
        if (!/^[0-9]+$/.test(form.elements.seed.value.trim())) seed = freshSeed();
        update();
        history.replaceState(null, '', './?' + settings().toString() + '&seed=' + seed);
    });
}
