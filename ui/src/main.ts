import './styles/index.css';
import { askParamsEarly } from './bridge/startingParams';
import { loadLanguage } from './i18n/translate';

askParamsEarly();

// The interface is loaded once the language's texts are there, since its modules translate as they load.
loadLanguage()
  .catch((error) => console.error('the texts of the language did not load:', error))
  .then(() => import('./startUp'))
  .then(({ startUp }) => startUp(document.getElementById('app')))
  .catch((error) => console.error('failed to mount:', error));
