// Tones and spoken greetings of the scan screens. Every failure of the web
// audio or speech platform is ignored: a silent door is better than a stuck one.
import { isEnglish, langCode } from '../i18n';

let audio: AudioContext | null = null;

export interface ToneSpec {
  hz: number;
  seconds: number;
  type: OscillatorType;
  from: number;
  to: number;
}

export function playTone({ hz, seconds, type, from, to }: ToneSpec): void {
  try {
    const Ctor = window.AudioContext ?? (window as unknown as { webkitAudioContext?: typeof AudioContext }).webkitAudioContext;
    if (!Ctor) return;
    audio ??= new Ctor();
    const ctx = audio;
    const osc = ctx.createOscillator();
    const gain = ctx.createGain();
    osc.type = type;
    osc.frequency.value = hz;
    gain.gain.setValueAtTime(from, ctx.currentTime);
    gain.gain.exponentialRampToValueAtTime(to, ctx.currentTime + seconds);
    osc.connect(gain);
    gain.connect(ctx.destination);
    osc.start();
    osc.stop(ctx.currentTime + seconds);
  } catch {
    /* no audio */
  }
}

export function stopSpeech(): void {
  try {
    window.speechSynthesis?.cancel();
  } catch {
    /* no speech */
  }
}

/** Speaks in the interface language, with an installed voice of that language when there is one. */
export function speak(text: string): void {
  try {
    const synth = window.speechSynthesis;
    if (!synth || typeof SpeechSynthesisUtterance === 'undefined') return;
    synth.cancel();
    const u = new SpeechSynthesisUtterance(text);
    u.lang = isEnglish() ? 'en-US' : 'ar-SA';
    const short = langCode();
    const voice = synth.getVoices().find((v) => v.lang.toLowerCase().startsWith(short));
    if (voice) u.voice = voice;
    synth.speak(u);
  } catch {
    /* no speech */
  }
}
