import './styles/index.css';
import { startUp } from './startUp';

startUp(document.getElementById('app')).catch((error) => console.error('failed to mount:', error));
