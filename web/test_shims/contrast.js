// The texts of the page whose contrast against the colour behind them
// (the nearest background that is not transparent) is below 4.5:1, and
// the controls whose edge is below 3:1 against what lies around them, by
// the WCAG formula; disabled controls are exempt. Run by the browser
// test: {text: [...], edges: [...]}.
function channel(c) {
	c /= 255;
	return c <= 0.03928 ? c / 12.92 : Math.pow((c + 0.055) / 1.055, 2.4);
}
function luminance(rgb) {
	return 0.2126 * channel(rgb[0]) + 0.7152 * channel(rgb[1]) + 0.0722 * channel(rgb[2]);
}
function parse(colour) {
	const m = colour.match(/[0-9.]+/g).map(Number);
	return {rgb: m.slice(0, 3), alpha: m.length > 3 ? m[3] : 1};
}
function behind(element) {
	for (let e = element; e; e = e.parentElement) {
		const c = parse(getComputedStyle(e).backgroundColor);
		if (c.alpha > 0)
			return c.rgb;
	}
	return parse(getComputedStyle(document.documentElement).backgroundColor).rgb;
}
const low = [];
for (const e of document.querySelectorAll('body *')) {
	const own = Array.from(e.childNodes).some((n) => n.nodeType === 3 && n.textContent.trim() !== '');
	if (!own || e.offsetParent === null || e.disabled)
		continue;
	const a = luminance(parse(getComputedStyle(e).color).rgb);
	const b = luminance(behind(e));
	const ratio = (Math.max(a, b) + 0.05) / (Math.min(a, b) + 0.05);
	if (ratio < 4.5)
		low.push(e.tagName + '.' + e.className + ' ' + ratio.toFixed(2) + ': ' + e.textContent.slice(0, 30));
}
// The edge of a control: its border, against the colour behind the
// control (a button's own fill is inside its edge).
const edges = [];
for (const e of document.querySelectorAll('button, select, input:not([type=radio]):not([type=file]), .drop-zone, .jobs')) {
	if (e.offsetParent === null || e.disabled)
		continue;
	const style = getComputedStyle(e);
	const a = luminance(parse(style.borderTopColor).rgb);
	const b = luminance(behind(e.parentElement));
	const ratio = (Math.max(a, b) + 0.05) / (Math.min(a, b) + 0.05);
	if (!(parseFloat(style.borderTopWidth) > 0) || ratio < 3)
		edges.push(e.tagName + '#' + e.id + '.' + e.className + ' ' + ratio.toFixed(2));
}
return {text: low, edges: edges};
